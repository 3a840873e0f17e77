// The verdict on a run: only a run that saw the pins set up and blink, in
// order, and nothing else go wrong, passes.
#include <gtest/gtest.h>

#include <vector>

#include "verdict.h"

namespace {

struct Case {
    const char *name;
    std::vector<uint32_t> dr_writes;
    const char *set_up_missing;
    std::optional<int> cycles_wanted;
    const char *failure;
    const char *text;
    bool ok;
};

// set-up, then cycle 1 (off, through both low to on), then cycle 2
const std::vector<uint32_t> kSetUp = {0x00};
const std::vector<uint32_t> kToOff = {0x00, 0x40};
const std::vector<uint32_t> kOneCycle = {0x00, 0x40, 0x00, 0x80};
const std::vector<uint32_t> kTwoCycles = {0x00, 0x40, 0x00, 0x80, 0xC0, 0x40, 0x00, 0x80, 0xC0};

const Case kCases[] = {
    {"NothingSeen", {}, "", std::nullopt, "", "no blink seen: no pin change", false},
    {"SetUpOnly", kSetUp, "", std::nullopt, "", "no blink seen: pins set up, never switched", false},
    {"OffNeverOn", kToOff, "", std::nullopt, "", "no blink seen: switched to off, never on", false},
    {"OneFullSwitch", kOneCycle, "", std::nullopt, "", "pattern followed", true},
    {"CyclesReached", kTwoCycles, "", 2, "", "pattern followed", true},
    {"CyclesShort", kOneCycle, "", 2, "", "pattern followed, but only 0 of 2 cycles", false},
    {"BlinkedButFailed", kTwoCycles, "", std::nullopt, "guest fault: x", "guest fault: x", false},
    {"Broken", {0x00, 0x40, 0x80}, "", std::nullopt, "", "pattern broken: cycle 1: on after off, expected both low", false},
    // blinked in the pattern, and as many cycles as asked, but not set up
    {"BlinkedWithoutSetUp", kTwoCycles, "red pin not an output (GDIR bit 6)", 2, "",
     "set-up incomplete at the first blink: red pin not an output (GDIR bit 6)", false},
};

class VerdictTest : public ::testing::TestWithParam<Case> {};

TEST_P(VerdictTest, JudgesTheRun)
{
    const Case &c = GetParam();
    PinTracker pins;
    for (uint32_t v : c.dr_writes)
        pins.on_dr_write(v);
    Verdict v = judge_run(pins, c.set_up_missing, c.cycles_wanted, c.failure);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.ok, c.ok);
}

INSTANTIATE_TEST_SUITE_P(Runs, VerdictTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
