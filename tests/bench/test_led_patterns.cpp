// led_on / led_off: two read-modify-writes of GPIO4 DR each, red (bit 6)
// first, green (bit 7) second; the pair they leave depends on the operation
// alone, and no other bit of DR, and nothing but DR, is touched.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

constexpr uint32_t kRed = 0x40, kGreen = 0x80;

// (red, green) levels as DR bits.
constexpr uint32_t kBothLow = 0, kOff = kRed, kOn = kGreen, kBothHigh = kRed | kGreen;

struct StateRow {
    const char* name;
    uint32_t entry;
    const char* op;
    uint32_t after_first;
    uint32_t after_second;
};

void PrintTo(const StateRow& p, std::ostream* os) { *os << p.name; }

// The eight entry cases of the two operations.
const StateRow kRows[] = {
    {"BothLowThenOff", kBothLow, "led_off", kOff, kOff},
    {"BothLowThenOn", kBothLow, "led_on", kBothLow, kOn},
    {"OffThenOn", kOff, "led_on", kBothLow, kOn},
    {"OffThenOff", kOff, "led_off", kOff, kOff},
    {"OnThenOff", kOn, "led_off", kBothHigh, kOff},
    {"OnThenOn", kOn, "led_on", kOn, kOn},
    {"BothHighThenOn", kBothHigh, "led_on", kOn, kOn},
    {"BothHighThenOff", kBothHigh, "led_off", kBothHigh, kOff},
};

// Bits of DR other than 6 and 7, as other code may have left them.
const uint32_t kOtherBits[] = {0x00000000u, 0xFFFFFF3Fu, 0x5A5A5A1Au};

class LedPatterns : public ::testing::TestWithParam<std::tuple<StateRow, uint32_t>> {};

TEST_P(LedPatterns, TwoReadModifyWritesRedFirst) {
    const auto& [row, other] = GetParam();
    Bench b;
    b.regs.preset(reg::GPIO4_DR, other | row.entry);
    b.regs.preset(reg::GPIO4_GDIR, 0x000000C0u);
    RunResult r = call_function(b, row.op);
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    const Trace want = {R(0x020A8000, other | row.entry), W(0x020A8000, other | row.after_first),
                        R(0x020A8000, other | row.after_first), W(0x020A8000, other | row.after_second)};
    EXPECT_EQ(b.regs.trace(), want);
    EXPECT_EQ(b.regs.value(reg::GPIO4_GDIR), 0x000000C0u);
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, LedPatterns, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kOtherBits)),
    [](const auto& info) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "_%08X", std::get<1>(info.param));
        return std::string(std::get<0>(info.param).name) + buf;
    });

// Something else changes DR (here bit 0 and bit 31 flip) right after the
// first store: the second store must be built from a fresh read.
struct Interleaved {
    const char* op;
    uint32_t entry;
    uint32_t first, second;  // DR stored by the two writes
};

void PrintTo(const Interleaved& p, std::ostream* os) { *os << p.op; }

class LedPatternRereadsDr : public ::testing::TestWithParam<Interleaved> {};

TEST_P(LedPatternRereadsDr, SecondStoreCarriesAChangeMadeBetween) {
    const Interleaved& p = GetParam();
    Bench b;
    b.regs.preset(reg::GPIO4_DR, p.entry);
    int writes = 0;
    b.regs.on_write([&](RegisterModel& m, const Access& a) {
        if (a.addr == reg::GPIO4_DR && ++writes == 1) m.preset(reg::GPIO4_DR, a.value ^ 0x80000001u);
    });
    RunResult r = call_function(b, p.op);
    ASSERT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
    const Trace want = {R(0x020A8000, p.entry), W(0x020A8000, p.first),
                        R(0x020A8000, p.first ^ 0x80000001u), W(0x020A8000, p.second)};
    EXPECT_EQ(b.regs.trace(), want);
}

INSTANTIATE_TEST_SUITE_P(
    BothOperations, LedPatternRereadsDr,
    ::testing::Values(Interleaved{"led_on", 0x00000040u, 0x00000000u, 0x80000081u},
                      Interleaved{"led_off", 0x00000080u, 0x000000C0u, 0x80000041u}),
    [](const auto& info) { return std::string(info.param.op); });

}  // namespace
}  // namespace bench
