// clk_enable: seven whole-word stores of all ones to CCGR0..CCGR6, in order,
// nothing read, nothing else touched, whatever the words held before.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

// One clk_enable call must produce exactly this trace: seven word writes of all ones from
// 0x020C4068 up to 0x020C4080 in steps of 4, and no reads.
const Trace kClockGateStores = {
    W(0x020C4068, 0xFFFFFFFF), W(0x020C406C, 0xFFFFFFFF), W(0x020C4070, 0xFFFFFFFF),
    W(0x020C4074, 0xFFFFFFFF), W(0x020C4078, 0xFFFFFFFF), W(0x020C407C, 0xFFFFFFFF),
    W(0x020C4080, 0xFFFFFFFF),
};

// One parameter set holds the prior contents of CCGR0 to CCGR6 in order, plus a label.
struct GateWords {
    const char* name;
    uint32_t before[7];
};

// Lets gtest print the label instead of the raw bytes of the struct.
void PrintTo(const GateWords& p, std::ostream* os) { *os << p.name; }

class ClockGates : public ::testing::TestWithParam<GateWords> {
protected:
    void SetUp() override {
        // Word i goes to CCGRi at 0x020C4068 + 4*i, so i = 6 lands at 0x020C4080.
        for (int i = 0; i < 7; ++i) b.regs.preset(0x020C4068u + 4 * i, GetParam().before[i]);
        // The registers just below and just above the CCGR range get distinct values. Any access
        // to them is refused by allowed() and faults.
        b.regs.preset(reg::CCM_CGPR, 0x0000FE62u);
        b.regs.preset(reg::CCM_RESERVED_84, 0x13579BDFu);
        b.regs.preset(reg::CCM_CMEOR, 0x74FFFFFFu);
    }
    // gtest builds a new fixture for each test, so every test starts from a fresh bench and a
    // fresh trace.
    Bench b;
};

TEST_P(ClockGates, SevenStoresOfAllOnesInOrderAndNoRead) {
    RunResult r = call_function(b, "clk_enable");
    // ReachedUntil means the function returned to the pad, not that it faulted or ran out of
    // budget.
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    EXPECT_EQ(b.regs.trace(), kClockGateStores);
    // The stored words are checked as well as the trace, so stores that were traced but rejected
    // would also show.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(b.regs.value(0x020C4068u + 4 * i), 0xFFFFFFFFu) << "CCGR" << i;
}

TEST_P(ClockGates, NeighboursKeepTheirValues) {
    RunResult r = call_function(b, "clk_enable");
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    EXPECT_EQ(b.regs.value(reg::CCM_CGPR), 0x0000FE62u);
    EXPECT_EQ(b.regs.value(reg::CCM_RESERVED_84), 0x13579BDFu);
    EXPECT_EQ(b.regs.value(reg::CCM_CMEOR), 0x74FFFFFFu);
}

TEST_P(ClockGates, SecondCallMakesTheSameStores) {
    ASSERT_EQ(call_function(b, "clk_enable").end, RunResult::End::ReachedUntil);
    // The trace is cleared so that only the second call is compared, now starting from gates that
    // the first call set to all ones.
    b.regs.clear_trace();
    RunResult r = call_function(b, "clk_enable");
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    EXPECT_EQ(b.regs.trace(), kClockGateStores);
}

// The lambda names each instance by its label, which must therefore be a valid gtest name
// (letters, digits and underscores).
INSTANTIATE_TEST_SUITE_P(
    OldContents, ClockGates,
    ::testing::Values(
        GateWords{"AllGatesOff", {0, 0, 0, 0, 0, 0, 0}},
        GateWords{"AllGatesOn", {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}},
        GateWords{"MixedGateSettings",
                  {0xC0000F0Fu, 0x3FFFF0FFu, 0xFC3FFF00u, 0xFFFFFFFFu, 0x0000FF3Cu, 0xF0FFFFFFu,
                   0x00FC00FFu}},
        GateWords{"AlternateFields",
                  {0x55555555u, 0xAAAAAAAAu, 0x55555555u, 0xAAAAAAAAu, 0x12345678u, 0x9ABCDEF0u,
                   0x00000001u}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bench
