// Ending ledview from outside: by signal or by killing it outright. QEMU
// must not outlive it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// Starts the viewer at its default, watchable pace and waits until QEMU is
// running and the pins have blinked once (off, then on). Returns QEMU's pid.
pid_t start_and_find_qemu(Program &viewer)
{
    pid_t qemu = -1;
    bool up = eventually(
        [&] {
            auto children = children_of(viewer.pid());
            if (children.size() == 1)
                qemu = children[0];
            return qemu > 0 && viewer.out_so_far().find("on         cycle 1") != std::string::npos;
        },
        20s);
    EXPECT_TRUE(up) << "viewer output: " << viewer.out_so_far();
    if (qemu > 0) {
        EXPECT_EQ(read_file("/proc/" + std::to_string(qemu) + "/comm"), "qemu-system-arm\n");
    }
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

TEST(ViewerKilled, QemuDiesWithIt)
{
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--seconds", "60"});
    pid_t qemu = start_and_find_qemu(viewer);
    ASSERT_GT(qemu, 0);

    kill(viewer.pid(), SIGKILL);  // no handler runs: as if it had crashed
    ProgramResult r = viewer.wait(15s);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !is_running(qemu); }, 5s)) << "QEMU outlived the viewer";
}

} // namespace
