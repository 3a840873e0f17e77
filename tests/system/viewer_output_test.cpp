// What the viewer writes, when writing goes wrong: a full disk, a file
// that takes no writes, a reader that goes away or falls behind. No run
// passes off a failed write as done, and no line is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "run_program.h"
#include "viewer_lines.h"

namespace {

using namespace std::chrono_literals;

TEST(ViewerOutput, AFailedWriteEndsTheRunNamingTheFileAndTheReason)
{
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> stdout_path;
        const char *message;
    } cases[] = {
        {{}, "/dev/full", "ledview: cannot write standard output: No space left on device"},
        {{"--vcd", "/dev/full"}, std::nullopt, "ledview: cannot write /dev/full: No space left on device"},
        {{"--vcd", "/proc/version"}, std::nullopt, "ledview: cannot write /proc/version: Input/output error"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--elf", BLINK_ELF, "--fast", "--cycles", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildSetup setup;
        setup.stdout_path = c.stdout_path;
        ProgramResult r = run_program(LEDVIEW, args, 30s, std::nullopt, setup);
        ASSERT_TRUE(r.finished) << c.message;
        EXPECT_EQ(r.exit_code, 1) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// `ledview ... | head -1`: the reader leaves; the viewer stops in order,
// finishes the waveform, says nothing and fails.
TEST(ViewerOutput, AClosedOutputIsAQuietStop)
{
    const std::string dir = make_temp_dir();
    ChildSetup setup;
    setup.stdout_pipe_size = 65536;
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--cycles", "1000", "--vcd", dir + "/p.vcd"},
                   std::nullopt, setup);
    viewer.read_output(20s, "cycle 0");
    pid_t qemu = descendant_named(viewer.pid(), "qemu-system-arm");
    viewer.close_output_pipe();
    ProgramResult r = viewer.wait(20s);

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_GT(qemu, 0);
    EXPECT_FALSE(is_running(qemu)) << "QEMU outlived the viewer";
    // the recording is closed: a last time stamp after the first levels
    std::string vcd = read_file(dir + "/p.vcd");
    EXPECT_TRUE(std::regex_search(vcd, std::regex("\n[01][rg]\n#[0-9]+\n$"))) << vcd;
    std::filesystem::remove_all(dir);
}

// Ctrl-C while the viewer waits on a full pipe: the line it was writing
// still comes out whole, and the summary counts exactly the lines shown.
TEST(ViewerOutput, ASignalWhileOutputBlocksLosesNoLine)
{
    ChildSetup setup;
    setup.stdout_pipe_size = 4096;
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--seconds", "60"}, std::nullopt, setup);
    viewer.read_output(20s, "cycle 0");
    std::this_thread::sleep_for(1s);  // the pipe fills, the viewer blocks
    kill(viewer.pid(), SIGINT);
    std::string out = viewer.read_output(20s);
    ProgramResult r = viewer.wait(20s);

    ASSERT_TRUE(r.finished);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("interrupted by SIGINT.*, ([0-9]+) pin changes, pattern followed\n$")))
        << out.substr(out.size() > 400 ? out.size() - 400 : 0);
    EXPECT_EQ(shown_changes(out).size(), std::stoul(m[1]));
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A parent may leave standard output non-blocking: a write to a full pipe
// then fails with EAGAIN at once instead of waiting. The viewer waits for
// its reader all the same, and shows every line.
TEST(ViewerOutput, ANonBlockingOutputWaitsForItsReader)
{
    ChildSetup setup;
    setup.stdout_pipe_size = 4096;
    setup.stdout_nonblocking = true;
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--cycles", "30"}, std::nullopt, setup);
    // 30 cycles make more than 6 KB of lines: the pipe fills before the
    // reader takes any.
    ASSERT_TRUE(eventually([&] { return viewer.unread_output() > 4096 - 128 || !is_running(viewer.pid()); }, 20s));
    std::string out = viewer.read_output(30s);
    ProgramResult r = viewer.wait(10s);

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(shown_changes(out).size(), 120u);
    EXPECT_NE(out.find("stopped (30 cycles done)"), std::string::npos) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
}

} // namespace
