// The viewer times each pin change by QEMU's stamp on the log line, not by
// when it gets to read it: a slow reader or a stopped viewer shifts no time
// and stretches no deadline, and neither does a jump of the stamps, as a
// step of the host's wall clock makes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "viewer_lines.h"

namespace {

using namespace std::chrono_literals;

double time_of(const std::vector<ShownChange> &rows, const std::string &pattern, int cycle)
{
    for (const ShownChange &s : rows)
        if (s.pattern == pattern && s.cycle == cycle)
            return s.seconds;
    ADD_FAILURE() << pattern << " in cycle " << cycle << " not shown";
    return 0;
}

// The reader takes nothing for twice the run's length: the viewer blocks,
// then QEMU behind it. The run still ends at its deadline on QEMU's clock,
// with no change shown after it.
TEST(ViewerClock, ASlowReaderStretchesNoDeadline)
{
    ChildSetup setup;
    setup.stdout_pipe_size = 4096;
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--seconds", "2"}, std::nullopt, setup);
    std::this_thread::sleep_for(4s);
    std::string out = viewer.read_output(30s);
    ProgramResult r = viewer.wait(10s);

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(out.find("stopped (time up) after 2.000 s"), std::string::npos)
        << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    auto rows = shown_changes(out);
    ASSERT_FALSE(rows.empty());
    double last = 0;
    for (const ShownChange &s : rows) {
        EXPECT_GE(s.seconds, last);
        last = s.seconds;
    }
    EXPECT_LE(last, 2.0);
}

// Ctrl-Z for a few seconds at the watchable pace: QEMU goes on blinking,
// and the changes it made meanwhile keep their own times when read.
TEST(ViewerClock, ChangesMadeWhileTheViewerIsStoppedKeepTheirTimes)
{
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--seconds", "30"});
    ASSERT_TRUE(eventually([&] { return viewer.out_so_far().find("cycle 0") != std::string::npos; }, 20s));
    kill(viewer.pid(), SIGSTOP);
    std::this_thread::sleep_for(5s);  // QEMU makes cycle 1 and 2 meanwhile
    kill(viewer.pid(), SIGCONT);
    ASSERT_TRUE(eventually([&] { return viewer.out_so_far().find("on         cycle 2") != std::string::npos; }, 20s))
        << viewer.out_so_far();
    kill(viewer.pid(), SIGINT);
    ProgramResult r = viewer.wait(15s);

    auto rows = shown_changes(r.out);
    // Each half-cycle takes about 1.3 s at this pace.
    EXPECT_GT(time_of(rows, "on", 1) - time_of(rows, "off", 1), 0.5) << r.out;
    EXPECT_GT(time_of(rows, "on", 2) - time_of(rows, "off", 2), 0.5) << r.out;
    EXPECT_GT(time_of(rows, "off", 2) - time_of(rows, "on", 1), 0.5) << r.out;
}

// A stand-in QEMU whose stamps jump by `jump` seconds, as after a step of
// the wall clock: a change at about 1 s with a true stamp, then the
// changes of the first cycle stamped `jump` away. Neither a jump forward
// nor one back may end the run early or show a time outside it, nor a
// time that runs backwards.
struct JumpCase {
    const char *name;
    const char *jump;
};

void PrintTo(const JumpCase &c, std::ostream *os)
{
    *os << c.name;
}

class ViewerStampJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ViewerStampJump, NeitherEndsTheRunNorShowsATimeOutsideIt)
{
    const std::string dir = make_temp_dir();
    const std::string fake = dir + "/qemu-system-arm";
    // The set-up first, stamped truly (a pass needs it), then the blink,
    // stamped with the jump.
    write_script(fake, std::string("#!/bin/sh\n"
                                   "w() {\n"
                                   "    t=$(date +%s.%N | awk -v j=\"$1\" '{ printf \"%.6f\", $1 + j }')\n"
                                   "    echo \"$$@$t:memory_region_ops_write cpu 0 mr 0x1 addr $2 value $3 size 4 name 'x'\"\n"
                                   "}\n"
                                   "sleep 1\n"
                                   "for a in 0x20c4068 0x20c406c 0x20c4070 0x20c4074 0x20c4078 0x20c407c 0x20c4080; do\n"
                                   "    w 0 $a 0xffffffff\n"
                                   "done\n"
                                   "w 0 0x20e0190 0x5; w 0 0x20e0194 0x5; w 0 0x20a8004 0xc0\n"
                                   "w 0 0x20a8000 0x0\n"
                                   "sleep 0.5\n"
                                   "for v in 0x40 0x0 0x80; do w ") +
                           GetParam().jump + " 0x20a8000 $v; done\nexec sleep 60\n");
    ProgramResult r = run_program(LEDVIEW, {"--elf", BLINK_ELF, "--qemu", fake, "--seconds", "3"}, 30s);
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("stopped (time up) after 3.000 s"), std::string::npos) << r.out;
    auto rows = shown_changes(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[3].pattern, "on") << r.out;
    double last = 0.9;  // the first change came after a second's sleep
    for (const ShownChange &s : rows) {
        EXPECT_GE(s.seconds, last) << r.out;
        EXPECT_LE(s.seconds, 3.0) << r.out;
        last = s.seconds;
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, ViewerStampJump,
                         ::testing::Values(JumpCase{"Forward", "120"}, JumpCase{"Back", "-600"}),
                         [](const auto &info) { return std::string(info.param.name); });

bool is_stopped(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close_paren = stat.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'T';
}

// A stand-in QEMU writes 800 KiB of log (a register write the viewer
// ignores, over and over: at the default pace, over an hour of log) while
// the viewer is stopped. The log pipe must take it all without blocking
// QEMU, or QEMU's guest would stand still behind the stopped viewer.
TEST(ViewerClock, AStoppedViewerLeavesQemuRoomForALongLog)
{
    const std::string dir = make_temp_dir();
    const std::string fake = dir + "/qemu-system-arm";
    write_script(fake,
                 "#!/bin/sh\n"
                 "touch \"$0.started\"\n"
                 "i=0; while [ ! -e \"$0.go\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                 "yes \"memory_region_ops_write cpu 0 mr 0x1 addr 0x20c4068 value 0xffffffff size 4 name 'ccm'\" |\n"
                 "    head -c 819200\n"
                 "touch \"$0.written\"\n"
                 "exec sleep 60\n");
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--qemu", fake, "--seconds", "30"});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(fake + ".started"); }, 10s));
    kill(viewer.pid(), SIGSTOP);
    ASSERT_TRUE(eventually([&] { return is_stopped(viewer.pid()); }, 5s));
    std::ofstream(fake + ".go");
    bool written = eventually([&] { return std::filesystem::exists(fake + ".written"); }, 15s);
    kill(viewer.pid(), SIGCONT);
    kill(viewer.pid(), SIGINT);
    ProgramResult r = viewer.wait(15s);
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(written) << "the stand-in QEMU blocked on its log";
    EXPECT_TRUE(r.finished);
}

} // namespace
