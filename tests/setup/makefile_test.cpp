// The real Makefile, run on copies of the tree: which packages each goal
// asks for, outputs that follow every file that shapes them, a folder
// whose path holds spaces, and a build/ left by another user.
#include "shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kProject = PROJECT_ROOT;

// Copies the named parts of the project into `into`.
void copy_tree(const fs::path& into, const std::vector<std::string>& parts)
{
    fs::create_directories(into);
    for (const std::string& part : parts) {
        fs::copy(fs::path(kProject) / part, into / part, fs::copy_options::recursive);
    }
}

const std::vector<std::string> kImageParts = {"Makefile", "image", "src", "chip", "tools"};

// make in `dir`, free of what a make above this test (make test) passes
// down: its variables, say NO_INSTALL=1, would reach this make too.
std::string make_command(const fs::path& dir, const std::string& arguments)
{
    return "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u NO_INSTALL -u BUILD -u CROSS " + quoted(MAKE_PROGRAM) +
           " -C " + quoted(dir.string()) + " " + arguments;
}

Outcome make_in(const fs::path& dir, const std::string& arguments)
{
    return run_shell(make_command(dir, arguments));
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each goal runs tools/install-deps for its own part first, or not at all
// with NO_INSTALL=1. A stand-in install-deps records its argument and fails,
// so that no goal goes on to build after it.
struct GoalCase {
    const char* name;
    std::string arguments;
    int status;
    std::string parts_asked;
};

std::ostream& operator<<(std::ostream& out, const GoalCase& c) { return out << c.name; }

const GoalCase kGoals[] = {
    {"ImageAsksForTheImagePackages", "", 2, "image\n"},
    {"RunAsksForTheRunPackages", "run", 2, "run\n"},
    {"TestAsksForEverything", "test", 2, "test\n"},
    {"BenchAsksForEverything", "bench", 2, "test\n"},
    {"NoInstallSkipsTheStepAndBuilds", "NO_INSTALL=1", 0, ""},
};

class PackageStep : public ::testing::TestWithParam<GoalCase> {};

TEST_P(PackageStep, EachGoalAsksOnlyForItsOwnPackages)
{
    const GoalCase& c = GetParam();
    const ScratchFolder scratch("package-step");
    copy_tree(scratch.path(), kImageParts);
    const fs::path record = scratch.path() / "asked";
    write_file(scratch.path() / "tools" / "install-deps",
               "#!/bin/sh\necho \"$1\" >> " + quoted(record.string()) + "\nexit 1\n", true);

    const Outcome run = make_in(scratch.path(), c.arguments);

    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(read_file(record), c.parts_asked) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Goals, PackageStep, ::testing::ValuesIn(kGoals),
                         [](const auto& info) { return std::string(info.param.name); });

// An image built in a copy of the tree, then dated: every file of the tree
// three hours ago, the outputs two hours ago. A case makes one file an hour
// old, builds again, and sees which outputs were made again.
struct ShapeCase {
    const char* file;
    std::vector<std::string> remade;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c) { return out << c.file; }

const std::vector<std::string> kOutputs = {"build/start.o", "build/main.o", "build/blink.elf", "build/blink.bin",
                                           "build/blink.lst"};
const std::vector<std::string> kLinked = {"build/blink.elf", "build/blink.bin", "build/blink.lst"};

std::vector<std::string> with(std::string object)
{
    std::vector<std::string> outputs = {std::move(object)};
    outputs.insert(outputs.end(), kLinked.begin(), kLinked.end());
    return outputs;
}

const ShapeCase kShapes[] = {
    {"Makefile", kOutputs},
    {"image/target.mk", kOutputs},
    {"image/blink.ld", kLinked},
    {"src/main.cpp", with("build/main.o")},
    {"image/cortex_a7.h", with("build/main.o")},
    {"src/start.S", with("build/start.o")},
    {"tools/install-deps", {}},
};

class StaleOutputs : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StaleOutputs, EveryOutputFollowsEachFileThatShapesIt)
{
    const ShapeCase& c = GetParam();
    const ScratchFolder scratch("stale-outputs");
    const fs::path tree = scratch.path() / "with space";
    copy_tree(tree, kImageParts);
    const Outcome first = make_in(tree, "NO_INSTALL=1");
    ASSERT_EQ(first.status, 0) << first.output;

    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_regular_file()) {
            fs::last_write_time(entry.path(), now - std::chrono::hours(3));
        }
    }
    for (const auto& entry : fs::directory_iterator(tree / "build")) {
        fs::last_write_time(entry.path(), now - std::chrono::hours(2));
    }
    fs::last_write_time(tree / c.file, now - std::chrono::hours(1));

    const Outcome again = make_in(tree, "NO_INSTALL=1");
    ASSERT_EQ(again.status, 0) << again.output;
    for (const std::string& output : kOutputs) {
        const bool remade = fs::last_write_time(tree / output) > now - std::chrono::minutes(90);
        const bool expected = std::find(c.remade.begin(), c.remade.end(), output) != c.remade.end();
        EXPECT_EQ(remade, expected) << output << " after a change of " << c.file << " was "
                                    << (remade ? "" : "not ") << "made again:\n" << again.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StaleOutputs, ::testing::ValuesIn(kShapes), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

// The host programs are configured with the image's whole path, spaces and
// all; the viewer alone first, then the tests added in place, and a build
// with the tests serves the viewer as it is.
std::string cache_entry(const fs::path& host, const std::string& name)
{
    std::istringstream cache(read_file(host / "CMakeCache.txt"));
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find('=') + 1);
        }
    }
    return "(no " + name + " in the cache)";
}

TEST(HostConfigure, KeepsAPathWithSpacesWholeAndAddsTheTestsInPlace)
{
    const ScratchFolder scratch("host-configure");
    const fs::path tree = scratch.path() / "one two" / "blink";
    copy_tree(tree, {"Makefile", "image", "src", "chip", "tools", "tests", "CMakeLists.txt"});
    const fs::path host = tree / "build" / "host";
    const std::string elf = (tree / "build" / "blink.elf").string();

    const Outcome viewer = make_in(tree, "NO_INSTALL=1 viewer-configured");
    ASSERT_EQ(viewer.status, 0) << viewer.output;
    EXPECT_NE(viewer.output.find("configuring host programs in build/host"), std::string::npos) << viewer.output;
    EXPECT_EQ(cache_entry(host, "BLINK_ELF"), elf);
    EXPECT_EQ(cache_entry(host, "BLINK_TESTS"), "OFF");
    EXPECT_FALSE(fs::exists(host / "tests")) << "the viewer alone was asked for";

    const Outcome tests = make_in(tree, "NO_INSTALL=1 tests-configured");
    ASSERT_EQ(tests.status, 0) << tests.output;
    EXPECT_NE(tests.output.find("configuring the tests in build/host"), std::string::npos) << tests.output;
    EXPECT_EQ(cache_entry(host, "BLINK_ELF"), elf);
    EXPECT_EQ(cache_entry(host, "BLINK_TESTS"), "ON");

    const Outcome again = make_in(tree, "NO_INSTALL=1 viewer-configured");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("configuring"), std::string::npos) << again.output;
    EXPECT_EQ(cache_entry(host, "BLINK_TESTS"), "ON");
}

// After root built in a tree, a normal user's build is told whose files
// stand in the way, instead of failing on them one by one. Needs root, to
// make files of two users.
struct OwnerCase {
    const char* name;
    const char* build_owner;  // of build/
    const char* log_owner;    // of build/host-build.log
    int status;
    std::string said;
};

std::ostream& operator<<(std::ostream& out, const OwnerCase& c) { return out << c.name; }

const OwnerCase kOwners[] = {
    {"AnotherUsersBuildIsNamed", "root", "root", 2, "make: build belongs to root, not to nobody"},
    {"AnotherUsersFileInOwnBuildIsNamed", "nobody", "root", 2,
     "make: build/host-build.log belongs to root, not to nobody"},
    {"OwnBuildIsUsed", "nobody", "nobody", 0, "blink.lst"},
};

class BuildOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(BuildOwner, AUserIsToldWhoseBuildItIs)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make files that belong to another user";
    }
    const OwnerCase& c = GetParam();
    const ScratchFolder scratch("build-owner");
    const fs::path tree = scratch.path() / "blink";
    copy_tree(tree, kImageParts);
    write_file(tree / "build" / "host-build.log", "root's log\n");
    const Outcome owned = run_shell("chmod 755 " + quoted(scratch.path().string()) + " && chown -R nobody: " +
                                    quoted(tree.string()) + " && chown " + c.build_owner + ": " +
                                    quoted((tree / "build").string()) + " && chown " + c.log_owner + ": " +
                                    quoted((tree / "build" / "host-build.log").string()));
    ASSERT_EQ(owned.status, 0) << owned.output;

    const Outcome run =
        run_shell("setpriv --reuid=nobody --regid=nogroup --clear-groups " + make_command(tree, "NO_INSTALL=1"));

    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << "no \"" << c.said << "\" in:\n" << run.output;
    EXPECT_EQ(run.output.find("root's log"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Owners, BuildOwner, ::testing::ValuesIn(kOwners),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
