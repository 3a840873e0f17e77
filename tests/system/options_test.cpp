// The viewer's command line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "options.h"

namespace {

TEST(Options, DefaultsBootTheBuiltImageAtAWatchablePace)
{
    Options o = parse_options({});
    EXPECT_EQ(o.elf, "build/blink.elf");
    EXPECT_EQ(o.shift, 7);  // 7.8 MIPS: about 1.3 s per half-cycle
    EXPECT_FALSE(o.cycles);
    EXPECT_FALSE(o.seconds);
    EXPECT_EQ(o.vcd, "");
}

TEST(Options, ReadsEveryOption)
{
    Options o = parse_options({"--elf", "x.elf", "--mips", "125", "--cycles", "3", "--seconds",
                               "2.5", "--vcd", "p.vcd", "--qemu", "/opt/q"});
    EXPECT_EQ(o.elf, "x.elf");
    EXPECT_EQ(o.shift, 3);
    EXPECT_EQ(o.cycles, 3);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.vcd, "p.vcd");
    EXPECT_EQ(o.qemu, "/opt/q");
}

TEST(Options, FastAndMipsZeroRunFlatOut)
{
    EXPECT_FALSE(parse_options({"--fast"}).shift);
    EXPECT_FALSE(parse_options({"--mips", "0"}).shift);
}

TEST(Options, RejectsBadCommandLines)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--cycles", "0"}, {"--cycles", "x"}, {"--cycles", "2.5"}, {"--mips", "-1"},
        {"--mips", "fast"}, {"--seconds", "0"}, {"--elf"}, {"--bogus"},
    };
    for (const auto &args : bad)
        EXPECT_THROW(parse_options(args), std::invalid_argument) << args[0] << " " << args.back();
}

} // namespace
