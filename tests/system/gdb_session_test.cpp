// The README's debugging recipe, run in batch mode: QEMU's board model
// started halted with a gdb stub, gdb-multiarch attached to it, a break at
// main, steps past the set-up and the registers read back. The stub listens
// on a Unix socket in a folder of the test's own (QEMU and gdb both take
// one), so tests run side by side never compete for a TCP port.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "find_program.h"
#include "run_program.h"
#include "viewer_lines.h"

namespace {

using namespace std::chrono_literals;

// The board as the README starts it, less the stub's transport.
const std::vector<std::string> kBoard = {
    "-M", "mcimx6ul-evk", "-kernel", BLINK_ELF,
    "-display", "none", "-serial", "null", "-monitor", "none",
};

class GdbSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto qemu = find_program("qemu-system-arm");
        ASSERT_TRUE(qemu) << "qemu-system-arm not found: install the Debian package qemu-system-arm";
        auto gdb = find_program("gdb-multiarch");
        ASSERT_TRUE(gdb) << "gdb-multiarch not found: install the Debian package gdb-multiarch";
        qemu_ = *qemu;
        gdb_ = *gdb;
        dir_ = make_temp_dir();
        socket_ = dir_ + "/gdb.sock";
    }

    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    // QEMU's options that put the halted core behind the stub on socket_.
    std::vector<std::string> stub_options() const
    {
        return {"-S", "-gdb", "unix:" + socket_ + ",server=on,wait=off"};
    }

    // QEMU makes the socket before it waits for gdb.
    bool socket_made(pid_t qemu_or_its_parent) const
    {
        return eventually([&] { return std::filesystem::exists(socket_) || !is_running(qemu_or_its_parent); },
                          10s) &&
               std::filesystem::exists(socket_);
    }

    // gdb-multiarch in batch mode on the image, attached to the stub, then
    // the commands given.
    ProgramResult run_gdb(const std::vector<std::string> &commands) const
    {
        const std::string script = dir_ + "/session.gdb";
        std::ofstream out(script);
        out << "set confirm off\nset pagination off\ntarget remote " << socket_ << "\n";
        for (const std::string &c : commands)
            out << c << "\n";
        out.close();
        return run_program(gdb_, {"-batch", "-nx", "-x", script, BLINK_ELF}, 60s);
    }

    std::string qemu_, gdb_, dir_, socket_;
};

TEST_F(GdbSession, BreaksAtMainStepsWithSourceAndReadsTheRegistersTheSetUpWrote)
{
    std::vector<std::string> args = kBoard;
    for (const std::string &o : stub_options())
        args.push_back(o);
    args.insert(args.end(), {"-d", "trace:memory_region_ops_write"});
    Program qemu(qemu_, args);
    ASSERT_TRUE(socket_made(qemu.pid())) << "QEMU made no socket " << socket_ << ":\n" << qemu.wait(1s).err;

    const ProgramResult gdb = run_gdb({
        "break main", "continue",
        "next", "next",              // over clk_enable(), then over led_init()
        "p/x GPIO4->GDIR",           // the chip header's macros, kept by -g3
        "p/x *GPIO4",
        "p/x CCM->CCGR0",
        "x/2wx 0x020E0190",          // the two pad-mux registers
        "kill",
    });
    const std::string shown = "gdb said:\n" + gdb.out + gdb.err;
    ASSERT_TRUE(gdb.finished) << "gdb did not end within 60 s; " << shown;

    EXPECT_NE(gdb.out.find("Breakpoint 1, main () at src/main.cpp:"), std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(gdb.out, std::regex("\n[0-9]+\t +led_init\\(\\);\n")))
        << "the first next must show the source line it stops at; " << shown;
    EXPECT_NE(gdb.out.find("\n$1 = 0xc0\n"), std::string::npos) << "GDIR: pins 6 and 7 outputs; " << shown;
    EXPECT_NE(gdb.out.find("\n$2 = {DR = 0x0, GDIR = 0xc0, "), std::string::npos) << shown;
    EXPECT_NE(gdb.out.find("\n$3 = 0xffffffff\n"), std::string::npos) << "CCGR0: every gate open; " << shown;
    // The board model keeps nothing it is given at IOMUXC: the two mode-5
    // writes read back as 0, as the README warns.
    EXPECT_TRUE(std::regex_search(gdb.out, std::regex("\n0x20e0190:\\s+0x00000000\\s+0x00000000\n"))) << shown;

    // gdb's kill ends QEMU; its trace has shown the GPIO4 writes meanwhile.
    const ProgramResult board = qemu.wait(10s);
    EXPECT_TRUE(board.finished) << "QEMU still ran after gdb's kill (stopped by the test)";
    EXPECT_NE(board.err.find("addr 0x20a8004 value 0xc0 size 4"), std::string::npos)
        << "no GDIR write in QEMU's trace:\n" << board.err;
}

// The viewer watches the pins of a QEMU that gdb drives: its --qemu
// wrapper adds the stub. Stopped at led_on, the pins hold the off pattern;
// once gdb lets it run, the viewer sees the blink and ends QEMU itself.
TEST_F(GdbSession, ViewerShowsThePinsOfABoardThatGdbStopsAndResumes)
{
    const std::string wrapper = dir_ + "/qemu-gdb";
    std::string exec = "exec '" + qemu_ + "' \"$@\"";
    for (const std::string &o : stub_options())
        exec += " '" + o + "'";
    write_script(wrapper, "#!/bin/sh\n" + exec + "\n");
    Program viewer(LEDVIEW, {"--elf", BLINK_ELF, "--qemu", wrapper, "--fast", "--cycles", "2"});
    ASSERT_TRUE(socket_made(viewer.pid())) << "no socket " << socket_ << ":\n" << viewer.wait(1s).err;

    const ProgramResult gdb = run_gdb({
        "break led_on", "continue",
        "p/x GPIO4->DR",             // the off pattern: red (bit 6) high, green low
        "delete", "continue",        // runs until the viewer ends QEMU
    });
    const std::string shown = "gdb said:\n" + gdb.out + gdb.err;
    ASSERT_TRUE(gdb.finished) << "gdb did not end within 60 s; " << shown;
    EXPECT_NE(gdb.out.find("Breakpoint 1, led_on () at src/main.cpp:"), std::string::npos) << shown;
    EXPECT_NE(gdb.out.find("\n$1 = 0x40\n"), std::string::npos) << shown;

    const ProgramResult run = viewer.wait(30s);
    ASSERT_TRUE(run.finished) << "the viewer did not end within 30 s:\n" << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<std::string> patterns;
    for (const ShownChange &c : shown_changes(run.out))
        patterns.push_back(c.pattern);
    EXPECT_EQ(patterns, (std::vector<std::string>{"both low", "off", "both low", "on", "both high", "off",
                                                  "both low", "on"}))
        << run.out;
}

} // namespace
