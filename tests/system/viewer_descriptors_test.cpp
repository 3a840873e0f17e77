// The descriptors around ledview: it works when started with some of 0..2
// closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

struct ClosedCase {
    const char *name;
    std::vector<int> closed;
    bool vcd;
};

class ViewerStartedWithClosed : public ::testing::TestWithParam<ClosedCase> {};

// A descriptor the viewer opens must not land on 0..2: the waveform on 1
// would receive the printed lines, and a log pipe there would be lost to
// QEMU.
TEST_P(ViewerStartedWithClosed, StillFollowsThePinsIntoItsOwnFiles)
{
    const ClosedCase &c = GetParam();
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {"--elf", BLINK_ELF, "--fast", "--cycles", "1"};
    if (c.vcd)
        args.insert(args.end(), {"--vcd", dir + "/pins.vcd"});

    ProgramResult r = run_program(LEDVIEW, args, 30s, std::nullopt, ChildSetup{c.closed, {}});

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    if (c.vcd) {
        std::string vcd = read_file(dir + "/pins.vcd");
        EXPECT_EQ(vcd.rfind("$version ledview $end\n", 0), 0u) << vcd;
        EXPECT_EQ(vcd.find("ledview:"), std::string::npos) << "printed lines in the waveform:\n" << vcd;
        EXPECT_NE(vcd.find("1g"), std::string::npos) << "green never went high:\n" << vcd;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ViewerStartedWithClosed,
                         ::testing::Values(ClosedCase{"StdinAndStdout", {0, 1}, false},
                                           ClosedCase{"Stdout", {1}, true},
                                           ClosedCase{"StdoutAndStderr", {1, 2}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
