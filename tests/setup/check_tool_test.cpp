// tools/check-tool, which the Makefile runs before it uses a tool: a tool
// missing from PATH is named as such, and a package install is suggested
// only when the package is in fact missing.
#include "shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    bool on_path;          // the tool is on PATH
    const char* dpkg;      // what a stand-in dpkg-query says of the package; nullptr: no dpkg-query
    int status;
    std::vector<std::string> said;
    std::vector<std::string> not_said;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

const Case kCases[] = {
    {"OnPathPassesQuietly", true, "not-installed", 0, {}, {"tool"}},
    {"PackageMissingIsSuggested", false, "not-installed", 1,
     {"blink-tool: not found on PATH",
      "apt-get update && apt-get install -y --no-install-recommends blink-pkg"}, {}},
    {"PackageInstalledButOffPathIsNotSuggested", false, "installed", 1,
     {"blink-tool: not found on PATH", "blink-pkg is installed, but PATH does not reach"}, {"apt-get"}},
    {"WithoutDpkgOnlyPathIsBlamed", false, nullptr, 1,
     {"blink-tool: not found on PATH", "on Debian it comes with the package blink-pkg"}, {"apt-get"}},
};

class CheckTool : public ::testing::TestWithParam<Case> {};

TEST_P(CheckTool, NamesWhatIsReallyMissing)
{
    const Case& c = GetParam();
    const ScratchFolder scratch("check-tool");
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    if (c.on_path) {
        write_file(bin / "blink-tool", "#!/bin/sh\n", true);
    }
    if (c.dpkg != nullptr) {
        write_file(bin / "dpkg-query", std::string("#!/bin/sh\nprintf %s ") + c.dpkg + "\n", true);
    }

    const Outcome run = run_shell("PATH=" + quoted(bin.string()) + " " +
                                  quoted(std::string(PROJECT_ROOT) + "/tools/check-tool") + " blink-tool blink-pkg");

    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& text : c.said) {
        EXPECT_NE(run.output.find(text), std::string::npos) << "no \"" << text << "\" in:\n" << run.output;
    }
    for (const std::string& text : c.not_said) {
        EXPECT_EQ(run.output.find(text), std::string::npos) << "\"" << text << "\" in:\n" << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckTool, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
