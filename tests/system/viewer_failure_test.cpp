// ledview when things are wrong: no image, no QEMU, a QEMU that ends or
// misbehaves. Each ends with a message and a non-zero status, in bounded
// time, and leaves no process behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

TEST(ViewerFailure, MissingImageIsNamed)
{
    ProgramResult r = run_program(LEDVIEW, {"--elf", "/nonexistent/blink.elf"}, 20s);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("image not found: /nonexistent/blink.elf"), std::string::npos) << r.err;
}

TEST(ViewerFailure, MissingQemuNamesThePackage)
{
    const std::string empty_dir = make_temp_dir();
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> path;
    } cases[] = {
        {{"--elf", BLINK_ELF}, empty_dir},  // not on PATH
        {{"--elf", BLINK_ELF, "--qemu", "/nonexistent/qemu-system-arm"}, std::nullopt},
    };
    for (const Case &c : cases) {
        ProgramResult r = run_program(LEDVIEW, c.args, 20s, c.path);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("qemu-system-arm not found"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("apt-get install qemu-system-arm"), std::string::npos) << r.err;
    }
    std::filesystem::remove_all(empty_dir);
}

TEST(ViewerFailure, BadCommandLineIsExplained)
{
    ProgramResult r = run_program(LEDVIEW, {"--cycles", "0"}, 20s);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--cycles wants a whole number"), std::string::npos) << r.err;
}

// A stand-in for QEMU: a script that writes log lines to stderr, as QEMU
// does, then ends or waits. A waiting one first starts a child of its own
// (sleep) and writes its pid beside itself, to show that the whole process
// group is ended.
std::string dr_write(uint32_t value)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "echo \"memory_region_ops_write cpu 0 mr 0x1 addr 0x20a8000 value 0x%x size 4 name 'imx.gpio'\" >&2\n",
                  value);
    return line;
}

const std::string kStartSleeper = "sleep 300 &\necho $! > \"$0.pid\"\n";
const std::string kWait = "wait\n";

struct FakeCase {
    const char *name;
    std::string script;
    std::vector<std::string> args;
    std::string message;  // expected in stderr or stdout
    bool waits;           // the fake does not end by itself
};

const FakeCase kFakes[] = {
    {"ExitsAtOnce",
     "echo \"qemu-system-arm: could not load kernel 'blink.elf'\" >&2\nexit 1\n",
     {},
     "qemu-system-arm ended early (exit status 1)", false},
    {"EndsMidRun",
     dr_write(0x00) + dr_write(0x00) + dr_write(0x40) + "exit 0\n",
     {"--cycles", "3"},
     "qemu-system-arm ended early (exit status 0)", false},
    {"ReportsADataAbort",
     kStartSleeper +
     "echo \"Invalid read at addr 0xF0000000, size 4, region '(null)', reason: rejected\" >&2\n"
     "echo 'Taking exception 4 [Data Abort] on CPU 0' >&2\n"
     "echo '...from EL3 to EL3' >&2\n" + kWait,
     {"--cycles", "3"},
     "guest fault: Invalid read at addr 0xF0000000", true},
    {"ReportsAGuestError",
     kStartSleeper + "echo '[imx.gpio]imx_gpio_read: Bad register at offset 0x40' >&2\n" + kWait,
     {"--cycles", "3"},
     "guest fault: [imx.gpio]imx_gpio_read: Bad register at offset 0x40", true},
    // A guest that never blinks, or only sets its pins up, does not pass.
    {"SeesNoPinChange", kStartSleeper + kWait, {"--seconds", "1"}, "no blink seen: no pin change", true},
    {"SeesOnlyTheSetUp",
     kStartSleeper + dr_write(0x00) + kWait,
     {"--seconds", "1"},
     "no blink seen: pins set up, never switched", true},
    // Bytes without a newline, without end: the viewer cuts the line short,
    // shows its bytes escaped, and ends QEMU.
    {"WritesALineWithoutEnd",
     kStartSleeper + "cat /dev/zero >&2\n",
     {"--cycles", "3"},
     "wrote a log line longer than 16384 bytes: \\x00\\x00", true},
    {"WritesControlBytes",
     kStartSleeper + "printf '[imx.gpio] bad \\033[2J register\\n' >&2\n" + kWait,
     {"--cycles", "3"},
     "guest fault: [imx.gpio] bad \\x1B[2J register", true},
    {"BreaksThePattern",
     kStartSleeper + dr_write(0x00) + dr_write(0x40) + dr_write(0x80) + kWait,
     {"--seconds", "1"},
     "pattern broken: cycle 1: on after off, expected both low", true},
};

class ViewerWithFakeQemu : public ::testing::TestWithParam<FakeCase> {};

TEST_P(ViewerWithFakeQemu, ExplainsFailsAndLeavesNothingRunning)
{
    const FakeCase &c = GetParam();
    const std::string dir = make_temp_dir();
    const std::string fake = dir + "/qemu-system-arm";
    write_script(fake, "#!/bin/sh\n" + c.script);

    std::vector<std::string> args = {"--elf", BLINK_ELF, "--qemu", fake};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult r = run_program(LEDVIEW, args, 20s);

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.out << r.err;
    if (c.waits) {
        std::string pid = read_file(fake + ".pid");
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(eventually([&] { return !is_running(std::stoi(pid)); }, 5s))
            << "the fake's child is still running";
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerWithFakeQemu, ::testing::ValuesIn(kFakes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
