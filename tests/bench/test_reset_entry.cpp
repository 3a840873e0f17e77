// Reset entry: from any privileged mode the loader may hand over in, main
// starts in Supervisor mode, Thumb state, SP 0x80200000, with every other
// status bit as handed over and the other modes' registers untouched.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

constexpr uint32_t kModes[] = {kUsr, kFiq, kIrq, kSvc, kAbt, kUnd};  // kUsr also stands for System

// Loader's values for the banked registers, one set per mode.
uint32_t loader_sp(uint32_t mode) { return 0x80100000u + (mode << 8); }
uint32_t loader_lr(uint32_t mode) { return 0x87000001u + (mode << 4); }
constexpr uint32_t kLoaderSpsr = 0x200001D3u;

class ResetEntry {
public:
    explicit ResetEntry(uint32_t cpsr) {
        for (uint32_t m : kModes) {
            b.core.set_banked(m, UC_ARM_REG_SP, loader_sp(m));
            b.core.set_banked(m, UC_ARM_REG_LR, loader_lr(m));
            if (m != kUsr) b.core.set_banked(m, UC_ARM_REG_SPSR, kLoaderSpsr + m);
        }
        b.core.set_reg(UC_ARM_REG_CPSR, cpsr);
        handed_over = b.core.reg(UC_ARM_REG_CPSR);
        Handover h;
        h.cpsr = cpsr;
        h.until = b.entry_of("main");
        h.budget = 100;
        result = run_from_reset(b, h);
        at_main = b.core.reg(UC_ARM_REG_CPSR);
    }
    Bench b;
    uint32_t handed_over = 0;
    uint32_t at_main = 0;
    RunResult result;
};

struct HandoverRow {
    const char* name;
    uint32_t cpsr;
};

void PrintTo(const HandoverRow& p, std::ostream* os) { *os << p.name; }

class ResetEntryFrom : public ::testing::TestWithParam<HandoverRow> {};

TEST_P(ResetEntryFrom, MainStartsInSupervisorThumbWithTheStackAtItsTop) {
    const uint32_t cpsr = GetParam().cpsr;
    ResetEntry e(cpsr);
    ASSERT_EQ(e.handed_over, cpsr) << "the bench could not set the hand-over state";
    ASSERT_EQ(e.result.end, RunResult::End::ReachedUntil) << e.result.describe();
    EXPECT_EQ(e.at_main, (cpsr & ~0x1Fu) | kSvc | kCpsrT)
        << "CPSR at main " << hex(e.at_main) << ", handed over " << hex(cpsr);
    EXPECT_EQ(e.b.core.reg(UC_ARM_REG_SP), 0x80200000u);
    EXPECT_EQ(e.b.core.reg(UC_ARM_REG_LR), loader_lr(kSvc)) << "Supervisor LR changed";
    EXPECT_EQ(e.b.core.reg(UC_ARM_REG_SPSR), kLoaderSpsr + kSvc) << "SPSR_svc changed";
}

TEST_P(ResetEntryFrom, OtherModesKeepTheirStackAndLinkRegisters) {
    ResetEntry e(GetParam().cpsr);
    ASSERT_EQ(e.result.end, RunResult::End::ReachedUntil) << e.result.describe();
    for (uint32_t m : kModes) {
        if (m == kSvc) continue;
        EXPECT_EQ(e.b.core.banked(m, UC_ARM_REG_SP), loader_sp(m)) << "mode " << hex(m);
        EXPECT_EQ(e.b.core.banked(m, UC_ARM_REG_LR), loader_lr(m)) << "mode " << hex(m);
    }
}

TEST_P(ResetEntryFrom, WritesNothingAndReadsOnlyItsLiteralsBeforeMain) {
    ResetEntry e(GetParam().cpsr);
    ASSERT_EQ(e.result.end, RunResult::End::ReachedUntil) << e.result.describe();
    EXPECT_EQ(e.b.stack.stack_writes(), 0u);
    EXPECT_EQ(e.b.stack.lowest_access(), kStackTop) << "stack memory touched before main";
    EXPECT_TRUE(e.b.regs.trace().empty());
    // The reset entry's stack address, then the veneer's target word.
    const auto& reads = e.b.stack.image_reads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].addr, 0x87800018u);
    EXPECT_EQ(reads[0].value, 0x80200000u);
    EXPECT_EQ(reads[1].addr, (e.b.image.address_of("__main_from_arm") & ~1u) + 4);
    EXPECT_EQ(reads[1].value, e.b.image.address_of("main"));
}

INSTANTIATE_TEST_SUITE_P(
    PrivilegedModes, ResetEntryFrom,
    ::testing::Values(
        HandoverRow{"SupervisorMasked", 0x000001D3u},       // A I F
        HandoverRow{"SupervisorFlagsQGe", 0xF80F0013u},     // NZCV Q GE=1111, no masks
        HandoverRow{"SystemIrqMasked", 0xA0050093u},        // N C, GE=0101, I
        HandoverRow{"SystemNoMasks", 0x0000001Fu},
        HandoverRow{"IrqAllMasks", 0x580001D2u},            // Z V Q, A I F
        HandoverRow{"IrqOnlyI", 0x00000092u},               // I stays set for good
        HandoverRow{"FiqOnlyF", 0x000A0051u},               // GE=1010, F
        HandoverRow{"AbortOnlyA", 0x90000117u},             // N V, A
        HandoverRow{"UndefinedAllFlagsNoMasks", 0xF80F001Bu}),
    [](const auto& info) { return std::string(info.param.name); });

// User mode is outside what the loader may do: the mode write has no
// effect there, so the core stays in User and the stack pointer set is the
// one User shares with System.
class ResetEntryFromUser : public ::testing::TestWithParam<HandoverRow> {};

TEST_P(ResetEntryFromUser, StaysInUserAndSetsTheUserStack) {
    const uint32_t cpsr = GetParam().cpsr;
    ResetEntry e(cpsr);
    ASSERT_EQ(e.handed_over, cpsr);
    ASSERT_EQ(e.result.end, RunResult::End::ReachedUntil) << e.result.describe();
    EXPECT_EQ(e.at_main, cpsr | kCpsrT) << "CPSR at main " << hex(e.at_main);
    EXPECT_EQ(e.b.core.reg(UC_ARM_REG_SP), 0x80200000u);
    EXPECT_EQ(e.b.core.banked(kSvc, UC_ARM_REG_SP), loader_sp(kSvc));
}

INSTANTIATE_TEST_SUITE_P(
    OutsideTheContract, ResetEntryFromUser,
    ::testing::Values(HandoverRow{"UserMasked", 0x680500D0u},  // Z C Q, GE=0101, I F
                      HandoverRow{"UserNoMasks", 0x90000010u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bench
