// ledview on the real board model, flat out: the lines it prints, the
// waveform it writes, and its stop conditions.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "run_program.h"
#include "terminal_program.h"
#include "viewer_lines.h"

namespace {

using namespace std::chrono_literals;

struct Row {
    std::string pattern;
    int cycle;
    bool operator==(const Row &o) const { return pattern == o.pattern && cycle == o.cycle; }
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << r.pattern << "@" << r.cycle;
}

// Three cycles from power-up: set-up leaves both pins low; each switch
// changes red first, so on is reached through both low and off (from the
// second cycle) through both high.
const std::vector<Row> kThreeCycles = {
    {"both low", 0},
    {"off", 1}, {"both low", 1}, {"on", 1},
    {"both high", 2}, {"off", 2}, {"both low", 2}, {"on", 2},
    {"both high", 3}, {"off", 3}, {"both low", 3}, {"on", 3},
};

// The patterns and cycles of the change lines in out.
std::vector<Row> change_rows(const std::string &out)
{
    std::vector<Row> rows;
    for (const ShownChange &c : shown_changes(out))
        rows.push_back({c.pattern, c.cycle});
    return rows;
}

// The VCD's value changes, replayed: the levels after each time stamp.
struct Levels {
    char red, green;
    bool operator==(const Levels &o) const { return red == o.red && green == o.green; }
};

std::ostream &operator<<(std::ostream &os, const Levels &l)
{
    return os << l.red << l.green;
}

class ViewerRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = make_temp_dir();
        result_ = run_program(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--cycles", "3", "--vcd", dir_ + "/pins.vcd"}, 60s);
        vcd_ = read_file(dir_ + "/pins.vcd");
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string dir_, vcd_;
    static ProgramResult result_;
};

std::string ViewerRun::dir_, ViewerRun::vcd_;
ProgramResult ViewerRun::result_;

TEST_F(ViewerRun, PrintsEveryChangeOfThreeCyclesAndASummary)
{
    ASSERT_TRUE(result_.finished);
    EXPECT_EQ(result_.exit_code, 0) << result_.err;
    EXPECT_EQ(change_rows(result_.out), kThreeCycles) << result_.out;
    EXPECT_NE(result_.out.find("stopped (3 cycles done)"), std::string::npos) << result_.out;
    EXPECT_NE(result_.out.find("3 cycles, 12 pin changes, pattern followed"), std::string::npos) << result_.out;
    EXPECT_EQ(result_.out.find('\033'), std::string::npos) << "colour codes in output to a file";
}

TEST_F(ViewerRun, WritesBothPinsToTheWaveform)
{
    EXPECT_NE(vcd_.find("$timescale 1 us $end"), std::string::npos) << vcd_;
    EXPECT_NE(vcd_.find("$var wire 1 r red $end"), std::string::npos) << vcd_;
    EXPECT_NE(vcd_.find("$var wire 1 g green $end"), std::string::npos) << vcd_;
    EXPECT_NE(vcd_.find("$enddefinitions $end"), std::string::npos) << vcd_;

    std::istringstream in(vcd_.substr(vcd_.find("$enddefinitions")));
    std::string word;
    Levels now{'x', 'x'};
    std::vector<Levels> after_each_stamp;
    long long last_time = -1;
    bool stamped = false;
    while (in >> word) {
        if (word[0] == '#') {
            long long t = std::stoll(word.substr(1));
            EXPECT_GT(t, last_time) << "time stamps must rise";
            last_time = t;
            if (stamped)
                after_each_stamp.push_back(now);
            stamped = true;
        } else if (word.size() == 2 && (word[1] == 'r' || word[1] == 'g')) {
            (word[1] == 'r' ? now.red : now.green) = word[0];
        }
    }
    after_each_stamp.push_back(now);  // the closing stamp repeats the last levels

    const std::vector<Levels> expected = {
        {'x', 'x'},  // #0: unknown until set-up
        {'0', '0'},
        {'1', '0'}, {'0', '0'}, {'0', '1'},
        {'1', '1'}, {'1', '0'}, {'0', '0'}, {'0', '1'},
        {'1', '1'}, {'1', '0'}, {'0', '0'}, {'0', '1'},
        {'0', '1'},  // end of the recording
    };
    EXPECT_EQ(after_each_stamp, expected) << vcd_;
}

struct StopCase {
    std::vector<std::string> args;
    int exit_code;
    const char *summary;
};

// Long enough for QEMU to start and blink flat out on a loaded machine.
TEST(ViewerStops, AfterTheGivenTime)
{
    const StopCase cases[] = {
        {{"--seconds", "3"}, 0, "stopped (time up) after 3.000 s"},
        {{"--seconds", "3", "--cycles", "100000"}, 1, "pattern followed, but only"},
    };
    for (const StopCase &c : cases) {
        std::vector<std::string> args = {"--elf", BLINK_ELF, "--fast"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult r = run_program(LEDVIEW, args, 30s);
        ASSERT_TRUE(r.finished) << c.summary;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
}

// A paced run gives QEMU an icount rate, a guest-clock tick and the
// network it needs: QEMU must take them all and say nothing about them.
// (Nor its note at boot that the guest is late by 0.0 to 1.0 seconds,
// which says nothing.)
TEST(ViewerStops, PacedRunsBlinkWithoutAWordFromQemu)
{
    for (const char *mips : {"1000", "7.8"}) {
        ProgramResult r = run_program(LEDVIEW, {"--elf", BLINK_ELF, "--mips", mips, "--cycles", "1"}, 40s);
        ASSERT_TRUE(r.finished) << "--mips " << mips;
        EXPECT_EQ(r.exit_code, 0) << "--mips " << mips << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("stopped (1 cycle done)"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << "--mips " << mips;
    }
}

// On a terminal the levels are coloured, unless NO_COLOR is set to
// something (https://no-color.org): set but empty, it asks for nothing.
struct ColourCase {
    const char *name;
    std::optional<std::string> no_color;  // nullopt: not in the environment
    bool colour;
};

class ViewerTerminal : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ViewerTerminal, ColoursTheLevelsUnlessNoColorIsSet)
{
    const ColourCase &c = GetParam();
    TerminalProgram viewer(LEDVIEW, {"--elf", BLINK_ELF, "--fast", "--cycles", "1"}, {{"NO_COLOR", c.no_color}});
    ProgramResult r = viewer.wait(30s);

    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    if (c.colour) {
        // The legend the README gives: bold red, bold green, dim for low.
        EXPECT_NE(r.out.find("\033[1;31mred high\033[0m  \033[2mgreen low \033[0m  off"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\033[2mred low \033[0m  \033[1;32mgreen high\033[0m  on"), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("red high  green low   off"), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(NoColor, ViewerTerminal,
                         ::testing::Values(ColourCase{"Unset", std::nullopt, true},
                                           ColourCase{"Set", "1", false},
                                           ColourCase{"SetEmpty", "", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
