// The descriptors around ledview: it works when started with some of 0..2
// closed, and QEMU gets 0..2 and nothing else of the viewer's or of the
// viewer's caller.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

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

// The open descriptors of a process: number -> what it refers to.
std::map<int, std::string> open_fds(pid_t pid)
{
    std::map<int, std::string> fds;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        fds[std::stoi(entry.path().filename())] = std::filesystem::read_symlink(entry.path(), ec);
    return fds;
}

std::string describe(const std::map<int, std::string> &fds)
{
    std::string text;
    for (const auto &[fd, target] : fds)
        text += std::to_string(fd) + " -> " + target + "\n";
    return text;
}

TEST(ViewerDescriptors, QemuGetsOnlyItsStandardThree)
{
    // The stand-in for QEMU execs sleep(1), which opens nothing: what it
    // holds is what the script was given. (The shell holds its script open,
    // but close-on-exec.)
    const std::string dir = make_temp_dir();
    const std::string fake = dir + "/qemu-system-arm";
    write_script(fake, "#!/bin/sh\nexec sleep 300\n");
    // The caller passes one down without close-on-exec, as a careless one would.
    int passed_fd = open((dir + "/passed-down").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(passed_fd, 3);

    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--qemu", fake, "--vcd", dir + "/pins.vcd"});
    close(passed_fd);
    std::map<int, std::string> fds;
    bool only_three = eventually(
        [&] {
            pid_t qemu = descendant_named(viewer.pid(), "sleep");
            if (qemu < 0)
                return false;
            fds = open_fds(qemu);
            return fds.size() == 3;
        },
        10s);
    EXPECT_TRUE(only_three) << "QEMU's descriptors:\n" << describe(fds);
    EXPECT_EQ(fds[0], "/dev/null");
    // the log on stdout, QEMU's messages on stderr: two pipes
    EXPECT_EQ(fds[1].rfind("pipe:", 0), 0u) << "stdout is " << fds[1];
    EXPECT_EQ(fds[2].rfind("pipe:", 0), 0u) << "stderr is " << fds[2];
    EXPECT_NE(fds[1], fds[2]);

    kill(viewer.pid(), SIGINT);
    EXPECT_TRUE(viewer.wait(15s).finished) << "viewer did not stop";
    std::filesystem::remove_all(dir);
}

} // namespace

// Few descriptors allowed (ulimit -n). QEMU itself needs 8, one more for
// its log file (-D): 9 on QEMU 7.2, 10 on QEMU 10. The viewer needs two
// pipes and a socket pair to start it, and the waveform file: 9, or 10
// with --vcd, as long as QEMU's process does not hold copies of them
// longer than it takes to place 0..2. When even that is too many, the
// message is about the viewer's own set-up, not about QEMU.
struct LimitCase {
    const char *name;
    int limit;
    bool vcd;
    int exit_code;
    std::vector<std::string> words;  // each in stderr
};

class ViewerWithFewDescriptors : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ViewerWithFewDescriptors, RunsOrSaysItsOwnSetUpFailed)
{
    const LimitCase &c = GetParam();
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {"--elf", BLINK_ELF, "--fast", "--cycles", "1"};
    if (c.vcd)
        args.insert(args.end(), {"--vcd", dir + "/pins.vcd"});
    ChildSetup setup;
    setup.open_files_limit = c.limit;

    ProgramResult r = run_program(LEDVIEW, args, 30s, std::nullopt, setup);

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const auto &w : c.words)
        EXPECT_NE(r.err.find(w), std::string::npos) << r.err << "without: " << w;
    EXPECT_EQ(r.err.find("cannot run"), std::string::npos) << "QEMU blamed:\n" << r.err;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Limits, ViewerWithFewDescriptors,
                         ::testing::Values(
                             LimitCase{"Ten", 10, false, 0, {}},
                             LimitCase{"TenWithAWaveform", 10, true, 0, {}},
                             LimitCase{"Eight", 8, false, 2,
                                       {"ledview: own set-up failed, ", " not started: ", "Too many open files"}}),
                         [](const auto &info) { return std::string(info.param.name); });
