// delay_short(n): n empty passes and n + 1 checks of a volatile counter
// that lives in the call's own stack frame; each check reads the counter and
// writes it back decremented, so it ends at 0xFFFFFFFF.
// delay(n): n calls of delay_short(0x7FF), checked the same way.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

// Entry store of n, then per check: read v, write v - 1, down to v = 0.
Trace counter_accesses(uint32_t addr, uint32_t n) {
    Trace t = {W(addr, n)};
    for (uint32_t v = n;; --v) {
        t.push_back(R(addr, v));
        t.push_back(W(addr, v - 1));
        if (v == 0) break;
    }
    return t;
}

struct WaitRun {
    Bench b;
    RunResult result;
    uint32_t sp_at_call = kStackTop - 8;
    uint32_t counter = 0;  // address of the call's counter word
    Trace counter_trace;

    WaitRun(const std::string& fn, uint32_t n, uint64_t budget) {
        b.stack.record(true);
        CallSetup s;
        s.args = {n};
        s.sp = sp_at_call;
        s.budget = budget;
        result = call_function(b, fn, s);
        // The counter is the first word the call stores n into (the saved
        // registers hold other values).
        for (const auto& a : b.stack.log())
            if (a.dir == Dir::Write && a.value == n) { counter = a.addr; break; }
        for (const auto& a : b.stack.log())
            if (a.addr == counter) counter_trace.push_back({a.dir, a.addr, a.value, 4});
    }
};

class DelayShort : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DelayShort, ChecksTheCounterInItsFrameNPlusOneTimes) {
    const uint32_t n = GetParam();
    WaitRun w("delay_short", n, 100'000);
    ASSERT_EQ(w.result.end, RunResult::End::ReachedUntil) << w.result.describe();
    ASSERT_NE(w.counter, 0u) << "no store of the argument in the stack";
    EXPECT_LT(w.counter, w.sp_at_call) << "counter not in the call's own frame";
    EXPECT_EQ(w.counter_trace, counter_accesses(w.counter, n));
    EXPECT_EQ(w.counter_trace.back().value, 0xFFFFFFFFu);
    for (const auto& a : w.b.stack.log()) EXPECT_LT(a.addr, w.sp_at_call) << "touched the caller's stack";
    EXPECT_TRUE(w.b.regs.trace().empty());
    EXPECT_EQ(w.b.hooks.calls().size(), 1u) << "delay_short called another function";
    EXPECT_EQ(w.b.core.reg(UC_ARM_REG_SP), w.sp_at_call);
}

INSTANTIATE_TEST_SUITE_P(Counts, DelayShort, ::testing::Values(0u, 1u, 2u, 0x7FFu),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

class Delay : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Delay, CallsDelayShortWith0x7FFExactlyNTimes) {
    const uint32_t n = GetParam();
    WaitRun w("delay", n, 30'000'000);
    ASSERT_EQ(w.result.end, RunResult::End::ReachedUntil) << w.result.describe();
    auto inner = w.b.hooks.calls_of("delay_short");
    EXPECT_EQ(inner.size(), n);
    for (const auto& c : inner) ASSERT_EQ(c.r[0], 0x7FFu);
    EXPECT_EQ(w.b.hooks.calls().size(), n + 1) << "delay called something besides delay_short";
    ASSERT_NE(w.counter, 0u);
    EXPECT_LT(w.counter, w.sp_at_call);
    EXPECT_EQ(w.counter_trace, counter_accesses(w.counter, n));
    EXPECT_TRUE(w.b.regs.trace().empty());
    EXPECT_EQ(w.b.core.reg(UC_ARM_REG_SP), w.sp_at_call);
}

INSTANTIATE_TEST_SUITE_P(Counts, Delay, ::testing::Values(0u, 1u, 2u, 500u),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

// Each inner wait starts afresh from 0x7FF: its own counter word is stored
// with 0x7FF and runs 2048 checks down to 0xFFFFFFFF, every time.
TEST(DelayInnerWait, StartsAfreshFrom0x7FFEveryTime) {
    WaitRun w("delay", 3, 1'000'000);
    ASSERT_EQ(w.result.end, RunResult::End::ReachedUntil) << w.result.describe();
    auto inner = w.b.hooks.calls_of("delay_short");
    ASSERT_EQ(inner.size(), 3u);
    // The inner counter word sees three complete runs of 2048 checks.
    uint32_t addr = 0;
    for (const auto& a : w.b.stack.log())
        if (a.addr < inner[0].sp && a.dir == Dir::Write && a.value == 0x7FF) { addr = a.addr; break; }
    ASSERT_NE(addr, 0u) << "inner wait never stored its count";
    Trace got;
    for (const auto& a : w.b.stack.log())
        if (a.addr == addr) got.push_back({a.dir, a.addr, a.value, 4});
    Trace want;
    for (int i = 0; i < 3; ++i) {
        Trace one = counter_accesses(addr, 0x7FF);
        want.insert(want.end(), one.begin(), one.end());
    }
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace bench
