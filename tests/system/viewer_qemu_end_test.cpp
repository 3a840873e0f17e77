// QEMU ended from outside while the viewer watches the real board model:
// seen as QEMU's end, with its status and its own last words, even while
// another process still holds QEMU's log open.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

struct Case {
    const char *name;
    const char *wrapper;  // script body run with QEMU's arguments, or none
    int signal;           // sent to QEMU
    std::vector<std::string> words;  // each in stderr
};

const Case kCases[] = {
    // QEMU shuts down on SIGTERM and says so, dated.
    {"TerminatedDirect", nullptr, SIGTERM,
     {"Z qemu-system-arm: terminating on signal 15 from pid",
      "ledview: qemu-system-arm ended early (exit status 0)"}},
    // The wrapper's helper keeps QEMU's log open after QEMU is gone.
    {"KilledWhileAHelperHoldsItsLog", "sleep 300 &\necho $! > \"$0.helper\"\nexec qemu-system-arm \"$@\"\n", SIGKILL,
     {"ledview: qemu-wrapper ended early (killed by signal 9"}},
};

class QemuEndedFromOutside : public ::testing::TestWithParam<Case> {};

TEST_P(QemuEndedFromOutside, EndsTheRunAsQemusEnd)
{
    const Case &c = GetParam();
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {"--elf", BLINK_ELF, "--seconds", "100"};
    if (c.wrapper) {
        write_script(dir + "/qemu-wrapper", std::string("#!/bin/sh\n") + c.wrapper);
        args.insert(args.end(), {"--qemu", dir + "/qemu-wrapper"});
    }
    Program viewer(LEDVIEW, args);
    pid_t qemu = -1;
    ASSERT_TRUE(eventually(
        [&] {
            qemu = descendant_named(viewer.pid(), "qemu-system-arm");
            return qemu > 0 && viewer.out_so_far().find("cycle 1") != std::string::npos;
        },
        20s))
        << viewer.out_so_far();

    kill(qemu, c.signal);
    ProgramResult r = viewer.wait(20s);

    ASSERT_TRUE(r.finished) << "the viewer did not see QEMU end";
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("stopped (QEMU ended)"), std::string::npos) << r.out;
    for (const auto &w : c.words)
        EXPECT_NE(r.err.find(w), std::string::npos) << r.err << "without: " << w;
    EXPECT_EQ((r.out + r.err).find("guest fault"), std::string::npos) << r.out << r.err;
    if (c.wrapper) {
        std::string helper = read_file(dir + "/qemu-wrapper.helper");
        ASSERT_FALSE(helper.empty());
        EXPECT_TRUE(eventually([&] { return !is_running(std::stoi(helper)); }, 5s)) << "the helper outlived the run";
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, QemuEndedFromOutside, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
