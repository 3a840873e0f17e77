// Ending ledview from outside: by signal or by killing it outright. QEMU
// must not outlive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "run_program.h"
#include "terminal_program.h"
#include "viewer_lines.h"

namespace {

using namespace std::chrono_literals;

// Starts the viewer at its default, watchable pace and waits until QEMU is
// running and the pins have blinked once (off, then on). Returns QEMU's
// pid: the viewer's child, or a wrapper's.
pid_t start_and_find_qemu(Program &viewer)
{
    pid_t qemu = -1;
    bool up = eventually(
        [&] {
            qemu = descendant_named(viewer.pid(), "qemu-system-arm");
            return qemu > 0 && viewer.out_so_far().find("on         cycle 1") != std::string::npos;
        },
        20s);
    EXPECT_TRUE(up) << "viewer output: " << viewer.out_so_far();
    return up ? qemu : -1;
}

struct Case {
    const char *name;
    int signal;
    int exit_code;
    const char *summary;
};

class ViewerSignal : public ::testing::TestWithParam<Case> {};

TEST_P(ViewerSignal, StopsCleanlyAndReapsQemu)
{
    const Case &c = GetParam();
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--seconds", "60"});
    pid_t qemu = start_and_find_qemu(viewer);
    ASSERT_GT(qemu, 0);

    kill(viewer.pid(), c.signal);
    ProgramResult r = viewer.wait(15s);

    ASSERT_TRUE(r.finished) << "viewer did not stop";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerSignal,
                         ::testing::Values(
                             // Ctrl-C is the usual end of a watch: 0 when all was well
                             Case{"SIGINT", SIGINT, 0, "stopped (interrupted by SIGINT)"},
                             Case{"SIGTERM", SIGTERM, 128 + SIGTERM, "stopped (interrupted by SIGTERM)"},
                             Case{"SIGHUP", SIGHUP, 128 + SIGHUP, "stopped (interrupted by SIGHUP)"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A signal the viewer was started with ignored (SIGHUP under nohup, SIGINT
// for a job a script puts in the background) stays ignored; the others
// still stop it.
struct IgnoredCase {
    const char *name;
    int ignored;
    int stop;
    int exit_code;
    const char *summary;
};

class ViewerIgnoring : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(ViewerIgnoring, KeepsRunningUntilAnotherStopSignal)
{
    const IgnoredCase &c = GetParam();
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--seconds", "60"}, std::nullopt, ChildSetup{{}, {c.ignored}});
    pid_t qemu = start_and_find_qemu(viewer);
    ASSERT_GT(qemu, 0);

    const size_t before = shown_changes(viewer.out_so_far()).size();
    kill(viewer.pid(), c.ignored);
    // Had the signal been taken, the viewer would have stopped at its next
    // line; two more pin changes show that it went on.
    bool went_on = eventually(
        [&] { return shown_changes(viewer.out_so_far()).size() >= before + 2 || !is_running(viewer.pid()); }, 20s);
    EXPECT_TRUE(went_on && is_running(viewer.pid())) << viewer.out_so_far();
    EXPECT_EQ(viewer.out_so_far().find("stopped"), std::string::npos) << viewer.out_so_far();

    kill(viewer.pid(), c.stop);
    ProgramResult r = viewer.wait(15s);
    ASSERT_TRUE(r.finished) << "viewer did not stop";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerIgnoring,
                         ::testing::Values(
                             IgnoredCase{"SIGHUPUnderNohup", SIGHUP, SIGINT, 0, "stopped (interrupted by SIGINT)"},
                             IgnoredCase{"SIGINTInTheBackground", SIGINT, SIGTERM, 128 + SIGTERM,
                                         "stopped (interrupted by SIGTERM)"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Killed outright, the viewer runs no code of its own, yet QEMU must go
// too: QEMU run directly, QEMU run by a wrapper as its own child, and that
// again with the viewer's whole job killed, as a shell's kill -9 %1 does.
struct KilledCase {
    const char *name;
    const char *wrapper;  // script body run with QEMU's arguments, or none
    bool whole_job;
};

// A shell runs a command as its child; the line after keeps it from
// exec'ing QEMU in its own place.
const char *const kWrapper = "qemu-system-arm \"$@\"\necho \"qemu ended: $?\" >&2\n";

class ViewerKilled : public ::testing::TestWithParam<KilledCase> {};

TEST_P(ViewerKilled, QemuDiesWithIt)
{
    const KilledCase &c = GetParam();
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {"--elf", BLINK_ELF, "--seconds", "60"};
    if (c.wrapper) {
        write_script(dir + "/qemu-wrapper", std::string("#!/bin/sh\n") + c.wrapper);
        args.insert(args.end(), {"--qemu", dir + "/qemu-wrapper"});
    }
    Program viewer(LEDVIEW, args, std::nullopt, ChildSetup{{}, {}, c.whole_job});
    pid_t qemu = start_and_find_qemu(viewer);
    ASSERT_GT(qemu, 0);
    auto children = children_of(viewer.pid());
    bool grandchild = std::find(children.begin(), children.end(), qemu) == children.end();
    EXPECT_EQ(grandchild, c.wrapper != nullptr) << "QEMU is not where this case puts it";

    kill(c.whole_job ? -viewer.pid() : viewer.pid(), SIGKILL);  // no handler runs: as if it had crashed
    ProgramResult r = viewer.wait(15s);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !is_running(qemu); }, 5s)) << "QEMU outlived the viewer";
    if (is_running(qemu))
        kill(qemu, SIGKILL);  // leave nothing behind, even on failure
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Qemu, ViewerKilled,
                         ::testing::Values(
                             KilledCase{"Direct", nullptr, false},
                             KilledCase{"UnderAWrapper", kWrapper, false},
                             KilledCase{"UnderAWrapperWithItsJob", kWrapper, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A stop signal while the viewer waits on a reader that takes nothing
// (`ledview --fast | less`, Ctrl-C; `| sleep 25`, SIGTERM): the run still
// ends, with the signal's own status, even if the reader then goes away.
struct BlockedCase {
    const char *name;
    int signal;
    bool reader_leaves;  // the reader closes the pipe just after the signal
    int exit_code;
};

class ViewerSignalWhileOutputBlocks : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(ViewerSignalWhileOutputBlocks, EndsTheRunWithTheSignalsStatus)
{
    const BlockedCase &c = GetParam();
    ChildSetup setup;
    setup.stdout_pipe_size = 4096;
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--seconds", "100"}, std::nullopt, setup);
    pid_t qemu = -1;
    // A full pipe: the viewer, with lines still to write, waits on it.
    ASSERT_TRUE(eventually(
        [&] {
            qemu = descendant_named(viewer.pid(), "qemu-system-arm");
            return qemu > 0 && viewer.unread_output() > 4096 - 128;
        },
        20s))
        << "the pipe never filled";

    kill(viewer.pid(), c.signal);
    if (c.reader_leaves)
        viewer.close_output_pipe();
    ProgramResult r = viewer.wait(15s);

    ASSERT_TRUE(r.finished) << "the viewer is still waiting on its reader";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerSignalWhileOutputBlocks,
                         ::testing::Values(
                             // the pins blinked before the pipe filled: Ctrl-C is a normal end
                             BlockedCase{"SIGINT", SIGINT, false, 0},
                             BlockedCase{"SIGTERM", SIGTERM, false, 128 + SIGTERM},
                             BlockedCase{"SIGHUP", SIGHUP, false, 128 + SIGHUP},
                             BlockedCase{"SIGTERMThenTheReaderLeaves", SIGTERM, true, 128 + SIGTERM}),
                         [](const auto &info) { return std::string(info.param.name); });

// The waveform may go to a FIFO, for a program that shows it live. One
// whose reader has fallen behind holds the viewer up the same way: SIGTERM
// still ends the run with 143, and the viewer says the waveform was cut.
TEST(ViewerSignalWhileWaveformBlocks, EndsTheRunAndSaysTheWaveformWasCut)
{
    const std::string dir = make_temp_dir();
    const std::string fifo = dir + "/pins.vcd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // open, but never read
    ASSERT_GE(reader, 0);
    // Full before the viewer starts: its first write waits.
    int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string chunk(512, '\n');
    while (write(filler, chunk.data(), chunk.size()) > 0) {
    }
    close(filler);
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--seconds", "100", "--vcd", fifo});
    pid_t qemu = -1;
    ASSERT_TRUE(eventually([&] { return (qemu = descendant_named(viewer.pid(), "qemu-system-arm")) > 0; }, 20s));

    kill(viewer.pid(), SIGTERM);
    ProgramResult r = viewer.wait(15s);
    close(reader);

    ASSERT_TRUE(r.finished) << "the viewer is still waiting on the waveform's reader";
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find("cannot write " + fifo + ": its reader took no more within 2 s of the stop signal"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
    std::filesystem::remove_all(dir);
}

// The terminal goes away (its window closed, the line dropped): the kernel
// sends SIGHUP, and every write to the terminal fails from then on. The
// hang-up decides the status, not the summary that could not be shown.
TEST(ViewerHangUp, EndsTheRunWithTheStatusOfSIGHUP)
{
    TerminalProgram viewer(LEDVIEW, {"--elf", BLINK_ELF, "--seconds", "60"});
    std::string shown = viewer.read_output(20s, "on         cycle 1");
    ASSERT_NE(shown.find("on         cycle 1"), std::string::npos) << shown;
    pid_t qemu = descendant_named(viewer.pid(), "qemu-system-arm");
    ASSERT_GT(qemu, 0);

    viewer.hang_up();
    ProgramResult r = viewer.wait(15s);

    ASSERT_TRUE(r.finished) << "viewer did not stop";
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exit_code, 128 + SIGHUP);
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
}

} // namespace
