// The viewer's command line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "icount_rate.h"
#include "options.h"

namespace {

TEST(Options, DefaultsBootTheBuiltImageAtAWatchablePace)
{
    // An empty argument list yields every default; cycles and seconds test false, so neither is
    // set unless given.
    Options o = parse_options({});
    EXPECT_EQ(o.elf, "build/blink.elf");
    EXPECT_EQ(o.shift, 7);  // 7.8 MIPS: about 1.3 s per half-cycle
    EXPECT_FALSE(o.cycles);
    EXPECT_FALSE(o.seconds);
    EXPECT_EQ(o.vcd, "");
}

TEST(Options, ReadsEveryOption)
{
    // --mips 125 is expected to map to shift 3, and the other options are taken as written.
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
    // Both --fast and a rate of 0 must leave shift testing false, unlike the default 7 a bare
    // command line gets.
    EXPECT_FALSE(parse_options({"--fast"}).shift);
    EXPECT_FALSE(parse_options({"--mips", "0"}).shift);
}

// One rejected command line: its arguments, and phrases that must each appear somewhere in the
// exception's message.
struct BadLine {
    std::vector<std::string> args;
    std::vector<std::string> words;  // each in the message
};

// Covers non-numbers, out-of-range and overflowing numbers, infinities and NaN, a missing value,
// an option taken as a value, empty names and an unknown option; the 20-digit --cycles and the
// underflowing --mips -1e-400 check only the option and its range, not an echo of the text.
const BadLine kBadLines[] = {
    {{"--cycles", "0"}, {"--cycles", "from 1 to 1000000000", "'0'"}},
    {{"--cycles", "x"}, {"--cycles", "whole number", "'x'"}},
    {{"--cycles", "2.5"}, {"--cycles", "whole number", "'2.5'"}},
    {{"--cycles", "1000000001"}, {"--cycles", "from 1 to 1000000000", "'1000000001'"}},
    {{"--cycles", "99999999999999999999"}, {"--cycles", "from 1 to 1000000000"}},
    {{"--mips", "-1"}, {"--mips", ">= 0", "'-1'"}},
    {{"--mips", "fast"}, {"--mips", "'fast'"}},
    {{"--mips", "nan"}, {"--mips", "finite", "'nan'"}},
    {{"--mips", "inf"}, {"--mips", "finite", "'inf'"}},
    {{"--mips", "1e999"}, {"--mips", "finite", "'1e999'"}},
    {{"--mips", "-1e-400"}, {"--mips", ">= 0"}},
    {{"--seconds", "0"}, {"--seconds", "from 0.001 to 1000000000", "'0'"}},
    {{"--seconds", "0.0009"}, {"--seconds", "from 0.001 to 1000000000"}},
    {{"--seconds", "1e10"}, {"--seconds", "from 0.001 to 1000000000", "'1e10'"}},
    {{"--seconds", "1e99"}, {"--seconds", "from 0.001 to 1000000000"}},
    {{"--seconds", "inf"}, {"--seconds", "from 0.001 to 1000000000"}},
    {{"--seconds", "nan"}, {"--seconds", "from 0.001 to 1000000000"}},
    {{"--elf"}, {"--elf needs a value"}},
    {{"--elf", "--fast"}, {"--elf needs a value (got the option --fast)"}},
    {{"--vcd", "-h"}, {"--vcd needs a value (got the option -h)"}},
    {{"--cycles", "--seconds", "2"}, {"--cycles needs a value (got the option --seconds)"}},
    {{"--elf", ""}, {"--elf wants a file name, not an empty string"}},
    {{"--vcd", ""}, {"--vcd wants a file name, not an empty string"}},
    {{"--qemu", ""}, {"--qemu wants a program name, not an empty string"}},
    {{"--bogus"}, {"unknown option '--bogus'"}},
};

TEST(Options, RejectsBadCommandLinesSayingWhy)
{
    for (const BadLine &c : kBadLines) {
        // Quoting each argument makes empty strings and spaces visible in a failure message.
        std::string line;
        for (const auto &a : c.args)
            line += "'" + a + "' ";
        try {
            parse_options(c.args);
            // Reached only when parse_options returns; any exception other than
            // std::invalid_argument escapes the catch and fails the test through gtest.
            ADD_FAILURE() << line << "was accepted";
        } catch (const std::invalid_argument &e) {
            // Each phrase is searched for on its own, so their order in the message is not
            // checked.
            for (const auto &w : c.words)
                EXPECT_NE(std::string(e.what()).find(w), std::string::npos)
                    << line << "gave: " << e.what() << "\nwithout: " << w;
        }
    }
}

TEST(Options, AcceptsTheEndsOfEachRange)
{
    // Both ends of --cycles and --seconds are inclusive, matching the ranges that kBadLines'
    // messages name.
    EXPECT_EQ(parse_options({"--cycles", "1"}).cycles, 1);
    EXPECT_EQ(parse_options({"--cycles", "1000000000"}).cycles, 1000000000);
    EXPECT_EQ(parse_options({"--seconds", "0.001"}).seconds, 0.001);
    EXPECT_EQ(parse_options({"--seconds", "1e9"}).seconds, 1e9);
    // Rates beyond those QEMU offers take the nearest end, however far.
    EXPECT_EQ(parse_options({"--mips", "1e-320"}).shift, kMaxShift);
    EXPECT_EQ(parse_options({"--mips", "1e-400"}).shift, kMaxShift);  // below the smallest double
    // A huge rate clamps to kMinShift, just as a tiny or underflowing one clamps to kMaxShift.
    EXPECT_EQ(parse_options({"--mips", "1e308"}).shift, kMinShift);
    // A value may start with '-' when it is not an option.
    EXPECT_EQ(parse_options({"--vcd", "-"}).vcd, "-");
}

TEST(Options, HelpStatesTheRangesTheMessagesEnforce)
{
    // The help must quote the same bounds the error messages use, so a change to a range has to
    // reach both.
    const std::string help = usage_text();
    EXPECT_NE(help.find("N from 1 to 1000000000"), std::string::npos) << help;
    EXPECT_NE(help.find("S from 0.001 to 1000000000"), std::string::npos) << help;
    EXPECT_NE(help.find("slower or faster than those gives the slowest or fastest"), std::string::npos)
        << help;
}

} // namespace
