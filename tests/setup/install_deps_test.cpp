// tools/install-deps with stand-ins for dpkg-query, apt-get and id on PATH:
// which packages each part asks for, what root installs, and what anyone
// else is told instead.
#include "shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Packages the image part needs. The cases show run adding kRunExtra to these and test adding
// kTestExtra on top of both.
const std::string kImage = "make gcc-arm-none-eabi binutils-arm-none-eabi";
const std::string kRunExtra = "qemu-system-arm cmake ninja-build g++ pkg-config libelf-dev";
const std::string kTestExtra = "libgtest-dev libunicorn-dev libcapstone-dev gdb-multiarch";
// No argument asks for everything in this order, and the expected install line lists the packages
// in exactly this order.
const std::string kAll = kImage + " " + kRunExtra + " " + kTestExtra;

struct Case {
    const char* name;
    std::string argument;   // what follows tools/install-deps
    int uid;
    bool has_dpkg;          // a dpkg-query on PATH
    std::string installed;  // what that dpkg-query reports installed
    int status;
    std::string apt_calls;  // what apt-get was asked, one call a line
    std::vector<std::string> said;      // in the output
    std::vector<std::string> not_said;  // not in the output
};

// Lets gtest print a failing case by its name rather than as the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Gives empty text when the file is missing, since nothing opens. The apt log exists only once
// apt-get has run, so apt_calls "" means apt-get was never called.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only missing packages are asked for. With kImage already installed, run installs kRunExtra
// alone, and uid 1000 gets status 1 with no apt-get call at all.
const Case kCases[] = {
    {"RootGetsTheToolchainAloneForTheImage", "image", 0, true, "", 0,
     "update -q\ninstall -y -q --no-install-recommends " + kImage + "\n",
     {"installing: " + kImage}, {}},
    {"RootGetsQemuAndTheViewersBuildToolsForRun", "run", 0, true, kImage, 0,
     "update -q\ninstall -y -q --no-install-recommends " + kRunExtra + "\n",
     {"installing: " + kRunExtra}, {"libgtest-dev"}},
    {"RootGetsTheDebuggerWithTheTestPackages", "test", 0, true, kImage + " " + kRunExtra + " libgtest-dev libunicorn-dev libcapstone-dev", 0,
     "update -q\ninstall -y -q --no-install-recommends gdb-multiarch\n", {"installing: gdb-multiarch"}, {}},
    {"NoArgumentMeansEverything", "", 0, true, "", 0,
     "update -q\ninstall -y -q --no-install-recommends " + kAll + "\n", {"installing: " + kAll}, {}},
    {"NothingMissingNothingDone", "test", 0, true, kAll, 0, "", {}, {"install"}},
    {"NonRootIsToldTheRootCommandAndNothingIsInstalled", "image", 1000, true, "make binutils-arm-none-eabi", 1, "",
     {"missing Debian packages: gcc-arm-none-eabi",
      "apt-get update && apt-get install -y --no-install-recommends gcc-arm-none-eabi", "NO_INSTALL=1"},
     {"installing", "sudo"}},
    {"NonRootWithNothingMissingPasses", "run", 1000, true, kImage + " " + kRunExtra, 0, "", {}, {"missing"}},
    {"WithoutDpkgNothingIsInstalled", "image", 0, false, "", 0, "", {"no dpkg-query"}, {"installing"}},
    {"AnUnknownPartIsRefused", "everything", 0, true, "", 2, "", {"usage: tools/install-deps [image|run|test]"}, {}},
};

class InstallDeps : public ::testing::TestWithParam<Case> {};

TEST_P(InstallDeps, AsksForExactlyWhatThePartUses)
{
    const Case& c = GetParam();
    const ScratchFolder scratch("install-deps");
    const fs::path bin = scratch.path() / "bin";
    const fs::path apt_log = scratch.path() / "apt-calls";
    // Prints the case's uid whatever its arguments, so 0 stands for root.
    write_file(bin / "id", "#!/bin/sh\necho " + std::to_string(c.uid) + "\n", true);
    // Appends each call's arguments as one line, so apt_calls checks every call and their order,
    // such as update before install.
    write_file(bin / "apt-get", "#!/bin/sh\necho \"$*\" >> " + quoted(apt_log.string()) + "\n", true);
    if (c.has_dpkg) {
        // Echoes "<pkg> installed" for each argument found as a whole word in c.installed. The
        // spaces on both sides stop a part match: with "make binutils-arm-none-eabi", asking for
        // gcc-arm-none-eabi prints nothing.
        write_file(bin / "dpkg-query",
                   "#!/bin/sh\nfor a in \"$@\"; do\n"
                   "    case ' " + c.installed + " ' in *\" $a \"*) echo \"$a installed\" ;; esac\n"
                   "done\n",
                   true);
    }

    // Only the stand-ins on PATH: the script must need nothing else.
    const Outcome run = run_shell("PATH=" + quoted(bin.string()) + " " +
                                  quoted(std::string(PROJECT_ROOT) + "/tools/install-deps") + " " + c.argument);

    // Each check carries the script's whole output, to show why it failed.
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(read_file(apt_log), c.apt_calls) << run.output;
    for (const std::string& text : c.said) {
        EXPECT_NE(run.output.find(text), std::string::npos) << "no \"" << text << "\" in:\n" << run.output;
    }
    for (const std::string& text : c.not_said) {
        EXPECT_EQ(run.output.find(text), std::string::npos) << "\"" << text << "\" in:\n" << run.output;
    }
}

// Test names come from Case::name, which holds only letters, as gtest names need.
INSTANTIATE_TEST_SUITE_P(Cases, InstallDeps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
