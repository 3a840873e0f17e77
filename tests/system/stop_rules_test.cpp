// When a run ends by itself: the cycles asked for, the deadline and a
// stall, all judged on the run's clock (run_clock.h).
#include <gtest/gtest.h>

#include <vector>

#include "stop_rules.h"

namespace {

constexpr uint64_t S = 1000000;  // one second in microseconds

// What the viewer tells the rules, in order: a change stamped `us` in
// `cycle`, or (cycle < 0) that the log is drained and the time is `us`.
struct Event {
    uint64_t us;
    int cycle;
};
constexpr int kIdle = -1;

struct Case {
    const char *name;
    StopLimits limits;
    std::vector<Event> events;
    size_t stops_at;       // index of the event that stops the run, or events.size()
    const char *reason;    // "" if the run goes on
    uint64_t at_us;
    bool change_counts;
};

const Case kCases[] = {
    {"GoesOnWhilePinsChange", {}, {{0, 0}, {1 * S, 1}, {kStallLimitUs, kIdle}}, 3, "", 0, false},
    {"StuckAMinuteAfterTheLastChange", {}, {{2 * S, 0}, {61 * S, kIdle}, {62 * S, kIdle}},
     2, "pins stuck", 62 * S, false},
    // Lines read late, behind a slow reader or after Ctrl-Z: a minute of
    // changes read in one go is no stall, since each is timed by its stamp.
    {"LateLinesAreNoStall", {}, {{1 * S, 0}, {30 * S, 1}, {64 * S, 1}, {65 * S, 2}, {66 * S, kIdle}},
     5, "", 0, false},
    {"NoChangeAtAllIsAStall", {}, {{59 * S, kIdle}, {60 * S, kIdle}}, 1, "pins stuck", 60 * S, false},
    {"TimeUpWhenIdle", {std::nullopt, 8.0}, {{1 * S, 0}, {7 * S, kIdle}, {8 * S, kIdle}},
     2, "time up", 8 * S, false},
    // A change QEMU made after the deadline ends the run at the deadline,
    // however late it is read.
    {"ChangeAfterTheDeadlineIsNotShown", {std::nullopt, 8.0}, {{1 * S, 0}, {9 * S, 1}},
     1, "time up", 8 * S, false},
    {"StallBeforeTheDeadline", {std::nullopt, 70.0}, {{5 * S, 0}, {80 * S, kIdle}},
     1, "pins stuck", 65 * S, false},
    {"DeadlineBeforeTheStall", {std::nullopt, 30.0}, {{5 * S, 0}, {80 * S, kIdle}},
     1, "time up", 30 * S, false},
    {"FarDeadlineNeverOverflows", {std::nullopt, 1e99}, {{0, 0}, {1 * S, 1}, {2 * S, kIdle}},
     3, "", 0, false},
    {"TinyDeadline", {std::nullopt, 1e-9}, {{1, kIdle}}, 0, "time up", 0, false},
    // The change that starts cycle 4 closes cycle 3.
    {"CyclesDone", {3, std::nullopt}, {{1, 0}, {2, 1}, {3, 3}, {4, 4}}, 3, "3 cycles done", 4, true},
    {"OneCycleDone", {1, std::nullopt}, {{1, 0}, {2, 1}, {3, 2}}, 2, "1 cycle done", 3, true},
};

class StopRulesTest : public ::testing::TestWithParam<Case> {};

TEST_P(StopRulesTest, StopsWhereItShould)
{
    const Case &c = GetParam();
    StopRules rules(c.limits);
    for (size_t i = 0; i < c.events.size(); ++i) {
        const Event &e = c.events[i];
        auto stop = e.cycle == kIdle ? rules.on_idle(e.us) : rules.on_change(e.us, e.cycle);
        if (i != c.stops_at) {
            ASSERT_FALSE(stop) << "event " << i << " stopped the run: " << stop->reason;
            continue;
        }
        ASSERT_TRUE(stop) << "event " << i << " did not stop the run";
        EXPECT_EQ(stop->reason, c.reason);
        EXPECT_EQ(stop->at_us, c.at_us);
        EXPECT_EQ(stop->change_counts, c.change_counts);
        EXPECT_EQ(stop->failure.empty(), std::string(c.reason) != "pins stuck") << stop->failure;
        return;
    }
    EXPECT_EQ(c.stops_at, c.events.size()) << "the run should have stopped";
}

INSTANTIATE_TEST_SUITE_P(Runs, StopRulesTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StopRules, WaitsNoLongerThanTheNextRuleIsDue)
{
    StopRules rules({std::nullopt, 1.0});
    EXPECT_EQ(rules.wait_from(0).count(), 200);           // a short poll step
    EXPECT_EQ(rules.wait_from(999950).count(), 1);        // up to the deadline
    EXPECT_EQ(rules.wait_from(2 * S).count(), 0);         // already due
    StopRules far({std::nullopt, 1e99});
    EXPECT_EQ(far.wait_from(kStallLimitUs - 500).count(), 1);  // up to the stall
}

} // namespace
