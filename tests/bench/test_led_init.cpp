// led_init: routes NAND_DATA04/05 to GPIO4 pins 6/7, makes them outputs and
// drives them low, the red pin completely before the green one, each bit by
// its own read-modify-write.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

// One entry state: GDIR, DR and both mux registers preset before the call, plus the GDIR and DR
// values the run must leave; name is only used by PrintTo and the test names.
struct PinsBefore {
    const char* name;
    uint32_t gdir, dr, mux04, mux05;
    uint32_t gdir_after, dr_after;
};

void PrintTo(const PinsBefore& p, std::ostream* os) { *os << p.name; }

class LedInit : public ::testing::TestWithParam<PinsBefore> {
protected:
    // The pad registers get fixed nonzero values so the row test can show that led_init leaves
    // both as they were.
    void preset(const PinsBefore& p) {
        b.regs.preset(reg::GPIO4_GDIR, p.gdir);
        b.regs.preset(reg::GPIO4_DR, p.dr);
        b.regs.preset(reg::MUX_NAND_DATA04, p.mux04);
        b.regs.preset(reg::MUX_NAND_DATA05, p.mux05);
        b.regs.preset(reg::PAD_NAND_DATA04, 0x000010B0u);
        b.regs.preset(reg::PAD_NAND_DATA05, 0x0001F0B9u);
    }
    RunResult led_init() { return call_function(b, "led_init"); }

    // The ten accesses: for each pin, mux store, GDIR set, DR clear.
    static Trace expected(uint32_t gdir, uint32_t dr) {
        // Traced for OtherPinsBusy: gdir 0x12345678 already has bit 6, so gdir1 is unchanged and
        // the second set gives 0x123456F8. dr 0x9ABCDEF0 loses bit 6, giving 0x9ABCDEB0, then bit
        // 7, giving 0x9ABCDE30.
        const uint32_t gdir1 = gdir | 0x40, dr1 = dr & ~0x40u;
        // Each read expects the value the previous write left, so the green pin's reads see the
        // red pin's writes. The mux stores write 5 without a read, so preset mux values never
        // appear in the trace.
        return {W(0x020E0190, 5), R(0x020A8004, gdir), W(0x020A8004, gdir1),
                R(0x020A8000, dr), W(0x020A8000, dr1),
                W(0x020E0194, 5), R(0x020A8004, gdir1), W(0x020A8004, gdir1 | 0x80),
                R(0x020A8000, dr1), W(0x020A8000, dr1 & ~0x80u)};
    }
    Bench b;
};

// The expected trace is spelled out as numbers rather than taken from expected(), so an error in
// that helper would also be caught.
TEST_F(LedInit, TenAccessesFromGdirClearAndDrSet) {
    preset({"", 0x00000000u, 0xFFFFFFFFu, 0x1Fu, 0x0Fu, 0, 0});
    RunResult r = led_init();
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    const Trace want = {
        W(0x020E0190, 0x00000005), R(0x020A8004, 0x00000000), W(0x020A8004, 0x00000040),
        R(0x020A8000, 0xFFFFFFFF), W(0x020A8000, 0xFFFFFFBF),
        W(0x020E0194, 0x00000005), R(0x020A8004, 0x00000040), W(0x020A8004, 0x000000C0),
        R(0x020A8000, 0xFFFFFFBF), W(0x020A8000, 0xFFFFFF3F),
    };
    EXPECT_EQ(b.regs.trace(), want);
    EXPECT_EQ(b.regs.value(reg::GPIO4_GDIR), 0x000000C0u);
    EXPECT_EQ(b.regs.value(reg::GPIO4_DR), 0xFFFFFF3Fu);
}

// The first four arguments come from r0 to r3 and the fifth and sixth from the first two stack
// words, as the ARM procedure call standard passes them.
TEST_F(LedInit, PassesThePinTuplesToSetPinMux) {
    preset({"", 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(led_init().end, RunResult::End::ReachedUntil);
    auto calls = b.hooks.calls_of("IOMUXC_SetPinMux");
    ASSERT_EQ(calls.size(), 2u);
    const uint32_t want[2][6] = {{0x020E0190, 5, 0, 0, 0x020E041C, 0},
                                 {0x020E0194, 5, 0, 0, 0x020E0420, 0}};
    for (int i = 0; i < 2; ++i) {
        const Call& c = calls[i];
        const uint32_t got[6] = {c.r[0], c.r[1], c.r[2], c.r[3], c.stack[0], c.stack[1]};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], want[i][k]) << "call " << i << " argument " << k;
    }
}

TEST_P(LedInit, EndsWithMuxFiveOutputsLowOtherBitsKept) {
    const PinsBefore& p = GetParam();
    preset(p);
    RunResult r = led_init();
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    EXPECT_EQ(b.regs.trace(), expected(p.gdir, p.dr));
    EXPECT_EQ(b.regs.value(reg::MUX_NAND_DATA04), 5u);
    EXPECT_EQ(b.regs.value(reg::MUX_NAND_DATA05), 5u);
    EXPECT_EQ(b.regs.value(reg::GPIO4_GDIR), p.gdir_after);
    EXPECT_EQ(b.regs.value(reg::GPIO4_DR), p.dr_after);
    EXPECT_EQ(b.regs.value(reg::PAD_NAND_DATA04), 0x000010B0u);
    EXPECT_EQ(b.regs.value(reg::PAD_NAND_DATA05), 0x0001F0B9u);
}

// clear_trace drops the first call's accesses but keeps the register values. The second call
// therefore starts from gdir_after and dr_after and must repeat the same ten steps.
TEST_P(LedInit, SecondCallRepeatsTheTenAccesses) {
    const PinsBefore& p = GetParam();
    preset(p);
    ASSERT_EQ(led_init().end, RunResult::End::ReachedUntil);
    b.regs.clear_trace();
    RunResult r = led_init();
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    EXPECT_EQ(b.regs.trace(), expected(p.gdir_after, p.dr_after));
    EXPECT_EQ(b.regs.value(reg::GPIO4_GDIR), p.gdir_after);
    EXPECT_EQ(b.regs.value(reg::GPIO4_DR), p.dr_after);
}

// In RedOutputHighOnEntry, GDIR 0x40 and DR 0xC0 must end as 0xC0 and 0; OtherPinsBusy shows that
// every bit but 6 and 7 is kept.
INSTANTIATE_TEST_SUITE_P(
    EntryStates, LedInit,
    ::testing::Values(
        PinsBefore{"AllClear", 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x000000C0u,
                   0x00000000u},
        PinsBefore{"GdirClearDrSet", 0x00000000u, 0xFFFFFFFFu, 0x00000005u, 0x00000005u,
                   0x000000C0u, 0xFFFFFF3Fu},
        PinsBefore{"AlreadySetUp", 0x000000C0u, 0x00000000u, 0x00000005u, 0x00000005u,
                   0x000000C0u, 0x00000000u},
        PinsBefore{"OtherPinsBusy", 0x12345678u, 0x9ABCDEF0u, 0x00000010u, 0xFFFFFFFFu,
                   0x123456F8u, 0x9ABCDE30u},
        PinsBefore{"RedOutputHighOnEntry", 0x00000040u, 0x000000C0u, 0x00000015u, 0x00000003u,
                   0x000000C0u, 0x00000000u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bench
