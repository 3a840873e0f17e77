// The whole image from reset: set-up once, then the blink cycle (off
// pattern, delay(500), on pattern, delay(500)) for three cycles.
#include <gtest/gtest.h>

#include "blink_run.h"

namespace bench {
namespace {

class BlinkLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(run().result.end, RunResult::End::StoppedByBench) << run().result.describe();
    }
    static const BlinkRun& run() { return blink_run(); }
    static Trace loop_trace() {
        return Trace(run().trace.begin() + static_cast<long>(run().setup_end), run().trace.end());
    }
};

TEST_F(BlinkLoop, SetUpRunsOnceClockGatesThenPins) {
    std::vector<std::string> first;
    for (const auto& c : run().calls) {
        if (c.fn == "led_off") break;
        first.push_back(c.fn);
    }
    const std::vector<std::string> want = {"main", "clk_enable", "led_init", "IOMUXC_SetPinMux",
                                           "IOMUXC_SetPinMux"};
    EXPECT_EQ(first, want);
    size_t clk = 0, init = 0, mains = 0;
    for (const auto& c : run().calls) {
        clk += c.fn == "clk_enable";
        init += c.fn == "led_init";
        mains += c.fn == "main";
    }
    EXPECT_EQ(clk, 1u);
    EXPECT_EQ(init, 1u);
    EXPECT_EQ(mains, 1u);
}

TEST_F(BlinkLoop, SetUpTraceFromReset) {
    const Trace want = {
        W(0x020C4068, 0xFFFFFFFF), W(0x020C406C, 0xFFFFFFFF), W(0x020C4070, 0xFFFFFFFF),
        W(0x020C4074, 0xFFFFFFFF), W(0x020C4078, 0xFFFFFFFF), W(0x020C407C, 0xFFFFFFFF),
        W(0x020C4080, 0xFFFFFFFF),
        W(0x020E0190, 0x00000005), R(0x020A8004, 0x00000001), W(0x020A8004, 0x00000041),
        R(0x020A8000, 0x5A5A5A5A), W(0x020A8000, 0x5A5A5A1A),
        W(0x020E0194, 0x00000005), R(0x020A8004, 0x00000041), W(0x020A8004, 0x000000C1),
        R(0x020A8000, 0x5A5A5A1A), W(0x020A8000, 0x5A5A5A1A),
    };
    EXPECT_EQ(Trace(run().trace.begin(), run().trace.begin() + static_cast<long>(run().setup_end)), want);
}

// DR after set-up is 0x5A5A5A1A: both pins low, other bits as the loader
// left them. Bits 6 (red) and 7 (green) move; every other bit stays.
TEST_F(BlinkLoop, LoopWritesOnlyDrInTheCyclePattern) {
    const Trace first_cycle = {
        R(0x020A8000, 0x5A5A5A1A), W(0x020A8000, 0x5A5A5A5A),  // led_off: red high
        R(0x020A8000, 0x5A5A5A5A), W(0x020A8000, 0x5A5A5A5A),  //          green low
        R(0x020A8000, 0x5A5A5A5A), W(0x020A8000, 0x5A5A5A1A),  // led_on: red low
        R(0x020A8000, 0x5A5A5A1A), W(0x020A8000, 0x5A5A5A9A),  //         green high
    };
    const Trace later_cycle = {
        R(0x020A8000, 0x5A5A5A9A), W(0x020A8000, 0x5A5A5ADA),  // led_off: red high
        R(0x020A8000, 0x5A5A5ADA), W(0x020A8000, 0x5A5A5A5A),  //          green low
        R(0x020A8000, 0x5A5A5A5A), W(0x020A8000, 0x5A5A5A1A),  // led_on: red low
        R(0x020A8000, 0x5A5A5A1A), W(0x020A8000, 0x5A5A5A9A),  //         green high
    };
    Trace want = first_cycle;
    for (int i = 1; i < kCyclesRun; ++i) want.insert(want.end(), later_cycle.begin(), later_cycle.end());
    EXPECT_EQ(loop_trace(), want);
}

// Pin levels (red, green) after every DR store, from the end of set-up.
TEST_F(BlinkLoop, PinTimeline) {
    using Pins = std::pair<int, int>;
    std::vector<Pins> got;
    const Trace& t = run().trace;
    auto pins = [](uint32_t dr) { return Pins{(dr >> 6) & 1, (dr >> 7) & 1}; };
    got.push_back(pins(t[run().setup_end - 1].value));  // last store of set-up
    for (const auto& a : loop_trace())
        if (a.dir == Dir::Write) got.push_back(pins(a.value));
    std::vector<Pins> want = {
        {0, 0},                                  // end of set-up: both low
        {1, 0}, {1, 0},                          // first led_off: red up, green stays low
        {0, 0}, {0, 1},                          // led_on: both low, then on pattern
    };
    for (int i = 1; i < kCyclesRun; ++i) {
        want.insert(want.end(), {{1, 1}, {1, 0},   // led_off: both high, then off pattern
                                 {0, 0}, {0, 1}});  // led_on: both low, then on pattern
    }
    EXPECT_EQ(got, want);
}

// Every cycle: led_off, delay(500) with 500 x delay_short(0x7FF), led_on,
// the same wait; no register access during a wait.
TEST_F(BlinkLoop, EveryCycleMakesTheSameCallsAndWaits) {
    const auto& calls = run().calls;
    size_t i = 0;
    while (i < calls.size() && calls[i].fn != "led_off") ++i;
    auto expect_wait = [&](const char* after) {
        ASSERT_LT(i, calls.size());
        EXPECT_EQ(calls[i].fn, "delay") << "after " << after;
        EXPECT_EQ(calls[i].r[0], 500u);
        size_t pos = calls[i].trace_pos;
        ++i;
        size_t inner = 0;
        while (i < calls.size() && calls[i].fn == "delay_short") {
            EXPECT_EQ(calls[i].r[0], 0x7FFu);
            EXPECT_EQ(calls[i].trace_pos, pos) << "register access during the wait";
            ++inner, ++i;
        }
        EXPECT_EQ(inner, 500u) << "inner waits after " << after;
        ASSERT_LT(i, calls.size());
        EXPECT_EQ(calls[i].trace_pos, pos) << "register access during the wait after " << after;
    };
    for (int cycle = 0; cycle < kCyclesRun; ++cycle) {
        ASSERT_LT(i, calls.size());
        ASSERT_EQ(calls[i].fn, "led_off") << "cycle " << cycle;
        ++i;
        expect_wait("led_off");
        ASSERT_EQ(calls[i].fn, "led_on") << "cycle " << cycle;
        ++i;
        expect_wait("led_on");
    }
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].fn, "led_off");
}

TEST_F(BlinkLoop, FloatingPointUnitStaysOff) {
    EXPECT_EQ(run().fpexc, 0u);
    EXPECT_TRUE(run().result.faults.empty());
}

}  // namespace
}  // namespace bench
