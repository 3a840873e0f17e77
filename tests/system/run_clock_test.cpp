// The run's clock: monotonic time since the start, and QEMU's wall-clock
// stamps brought onto it, with the host's wall clock stepping mid-run.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "run_clock.h"

namespace {

constexpr int64_t kWallAtStart = 1797250000000000;  // µs since the epoch
constexpr int64_t kMonoAtStart = 5000000000;        // µs since boot

int64_t us(double seconds)
{
    return std::llround(seconds * 1e6);
}

// One moment of host time: seconds since the start on the monotonic clock,
// and how far the wall clock has been stepped by then (0: not at all).
struct Moment {
    double mono_s;
    double wall_step_s;
};

// The viewer asks the clock: the time of a line QEMU stamped at `made`
// (nullopt: a line without a stamp), or (now) the time, at `read`.
struct Ask {
    Moment read;
    std::optional<Moment> made;
    double expected_s;
    bool now = false;
};

struct Case {
    const char *name;
    std::vector<Ask> asks;
};

const Case kCases[] = {
    {"LineTimedByItsStamp", {{{2.0, 0}, Moment{1.5, 0}, 1.5}}},
    {"LateLineKeepsItsTime", {{{300.0, 0}, Moment{10.0, 0}, 10.0}}},
    {"LineWithoutAStampIsTimedWhenRead", {{{3.0, 0}, std::nullopt, 3.0}}},
    {"StampBeforeTheStartIsZero", {{{0.5, 0}, Moment{-0.001, 0}, 0.0}}},
    // An NTP step, a resume from suspend: the run's time goes on as before.
    {"WallClockStepsForward",
     {{{5.0, 0}, Moment{4.9, 0}, 4.9},
      {{11.0, 120}, Moment{10.5, 120}, 10.5},
      {{12.0, 120}, std::nullopt, 12.0, true}}},
    {"WallClockStepsBack",
     {{{5.0, 0}, Moment{4.9, 0}, 4.9},
      {{11.0, -600}, Moment{10.5, -600}, 10.5},
      {{12.0, -600}, std::nullopt, 12.0, true}}},
    // A line made before the step and read after it cannot be placed
    // exactly: it stays between the change before it and its reading.
    {"LineMadeBeforeAForwardStepReadAfter",
     {{{5.0, 0}, Moment{4.9, 0}, 4.9}, {{11.0, 120}, Moment{9.0, 0}, 4.9}}},
    {"LineMadeBeforeABackwardStepReadAfter",
     {{{5.0, 0}, Moment{4.9, 0}, 4.9}, {{11.0, -600}, Moment{9.0, 0}, 11.0}}},
    {"StampFromTheFutureIsTimedWhenRead", {{{2.0, 0}, Moment{50.0, 0}, 2.0}}},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class RunClockTest : public ::testing::TestWithParam<Case> {};

TEST_P(RunClockTest, TimesEachAsk)
{
    Moment host{0, 0};
    RunClock clock([&] {
        return ClockReading{static_cast<uint64_t>(kWallAtStart + us(host.mono_s + host.wall_step_s)),
                            static_cast<uint64_t>(kMonoAtStart + us(host.mono_s))};
    });
    for (size_t i = 0; i < GetParam().asks.size(); ++i) {
        const Ask &a = GetParam().asks[i];
        host = a.read;
        uint64_t got;
        if (a.now)
            got = clock.now_us();
        else if (a.made)
            got = clock.at(kWallAtStart + us(a.made->mono_s + a.made->wall_step_s));
        else
            got = clock.at(std::nullopt);
        EXPECT_EQ(static_cast<int64_t>(got), us(a.expected_s)) << "ask " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RunClockTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
