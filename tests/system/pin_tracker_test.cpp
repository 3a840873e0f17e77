// Following the LED pins through the values written to GPIO4's DR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pin_tracker.h"

namespace {

// One reported change: the pattern's name and the cycle it came in.
struct Seen {
    std::string pattern;
    int cycle;
};

// Equality and printing let EXPECT_EQ compare whole vectors of Seen and show both sides on a
// mismatch.
bool operator==(const Seen &a, const Seen &b)
{
    return a.pattern == b.pattern && a.cycle == b.cycle;
}

std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << s.pattern << "@" << s.cycle;
}

struct Case {
    const char *name;
    std::vector<uint32_t> dr_writes;
    std::vector<Seen> changes;
    bool followed;
    const char *problem;
};

// Only bits 0x40 (red) and 0x80 (green) of DR matter, and a store that leaves both unchanged
// reports nothing. In the expected data the cycle rises each time red goes from low to high after
// the first store, and problem holds only the first departure from the order both low, off, both
// low, on.
const Case kCases[] = {
    {"BlinkFromPowerUp",
     // set-up clears red then green; cycle 1: off (the green store changes
     // nothing), on; cycle 2: off through both high, on through both low
     {0x00, 0x00, 0x40, 0x40, 0x00, 0x80, 0xC0, 0x40, 0x00, 0x80},
     {{"both low", 0}, {"off", 1}, {"both low", 1}, {"on", 1},
      {"both high", 2}, {"off", 2}, {"both low", 2}, {"on", 2}},
     true, ""},
    {"OtherDrBitsAreIgnored",
     {0x80000001, 0x80000041, 0x80000001, 0x80000081, 0x800000C1, 0x80000041},
     {{"both low", 0}, {"off", 1}, {"both low", 1}, {"on", 1}, {"both high", 2}, {"off", 2}},
     true, ""},
    {"GreenSwitchedBeforeRed",
     {0x00, 0x40, 0xC0, 0x80},
     // red stays high, so no new cycle starts
     {{"both low", 0}, {"off", 1}, {"both high", 1}, {"on", 1}},
     false, "cycle 1: both high after off, expected both low"},
    {"BothPinsInOneStore",
     {0x00, 0x40, 0x80, 0x40},
     {{"both low", 0}, {"off", 1}, {"on", 1}, {"off", 2}},
     false, "cycle 1: on after off, expected both low"},
    {"NotLowAfterSetUp",
     {0x40, 0x00, 0x80},
     {{"off", 0}, {"both low", 0}, {"on", 0}},
     false, "cycle 0: off first, expected both low"},
    {"OnBeforeOff",
     {0x00, 0x80},
     {{"both low", 0}, {"on", 0}},
     false, "cycle 0: on after both low, expected off"},
};

class PinTrackerTest : public ::testing::TestWithParam<Case> {};

TEST_P(PinTrackerTest, ReportsChangesCyclesAndTheFirstDeparture)
{
    const Case &c = GetParam();
    PinTracker tracker;
    std::vector<Seen> seen;
    // Only stores that change a pin return a change; the rest are skipped.
    for (uint32_t v : c.dr_writes)
        if (auto change = tracker.on_dr_write(v))
            seen.push_back({pattern_name(change->pattern), change->cycle});
    EXPECT_EQ(seen, c.changes);
    EXPECT_EQ(tracker.followed(), c.followed);
    EXPECT_EQ(tracker.problem(), c.problem);
}

// Each instantiation is named after its case, so a failure names the sequence.
INSTANTIATE_TEST_SUITE_P(Sequences, PinTrackerTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PinTracker, MarksTheOutOfSequenceChange)
{
    PinTracker tracker;
    ASSERT_TRUE(tracker.on_dr_write(0x00)->expected);
    ASSERT_TRUE(tracker.on_dr_write(0x40)->expected);
    // 0x80 after 0x40 drops red and raises green in one store, skipping both low, so the change is
    // marked unexpected.
    auto bad = tracker.on_dr_write(0x80);  // off straight to on
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->expected);
    EXPECT_FALSE(bad->red);
    EXPECT_TRUE(bad->green);
}

} // namespace
