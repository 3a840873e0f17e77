// The bench's own core: it must catch what it claims to catch, or the
// firmware tests prove nothing. Each case runs one hand-assembled ARM
// instruction from a scratch page, on a core with the register model and a
// page of code where the image goes, mapped as the bench maps the image, so
// that no case depends on the firmware under test.
#include <gtest/gtest.h>

#include "core.h"
#include "register_model.h"

namespace bench {
namespace {

constexpr uint32_t kScratch = 0x00010000u;
constexpr uint32_t kNop = 0xE320F000u;

struct OneInsn {
    Core core;
    RegisterModel regs{core};
    OneInsn() { core.map_code(std::vector<uint8_t>(0x1000), kImageBase); }
    RunResult run(uint32_t insn, uint32_t r1 = 0, uint32_t r0 = 0x11223344u) {
        std::vector<uint8_t> code(8);
        for (int i = 0; i < 4; ++i) {
            code[i] = static_cast<uint8_t>(insn >> (8 * i));
            code[4 + i] = static_cast<uint8_t>(kNop >> (8 * i));
        }
        if (!mapped_) core.map_code(code, kScratch), mapped_ = true;
        else uc_mem_write(core.uc(), kScratch, code.data(), code.size());
        core.set_reg(UC_ARM_REG_CPSR, kSvc | 0xC0);
        core.set_reg(UC_ARM_REG_R0, r0);
        core.set_reg(UC_ARM_REG_R1, r1);
        return core.run(kScratch, kScratch + 4, 10);
    }
    bool mapped_ = false;
};

constexpr uint32_t kVmovS0One = 0xEEB70A00u;  // vmov.f32 s0, #1.0

TEST(BenchCore, FloatingPointUnitIsOffAsAfterReset) {
    OneInsn t;
    EXPECT_EQ(t.core.fpexc(), 0u);
    EXPECT_EQ(t.core.cpacr(), 0u);
    RunResult r = t.run(kVmovS0One);
    EXPECT_EQ(r.end, RunResult::End::Fault) << r.describe();
    EXPECT_EQ(r.err, UC_ERR_INSN_INVALID) << r.describe();
    EXPECT_EQ(r.pc, kScratch);
}

// Control for the case above: the fault comes from the unit being off, not
// from the encoding.
TEST(BenchCore, SameVfpInstructionRunsOnceTheUnitIsEnabled) {
    OneInsn t;
    t.core.set_reg(UC_ARM_REG_FPEXC, 1u << 30);  // FPEXC.EN
    RunResult r = t.run(kVmovS0One);
    EXPECT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
}

struct Stray {
    const char* name;
    uint32_t insn;
    uint32_t addr;
    const char* fault_contains;  // nullptr: must run cleanly
};

void PrintTo(const Stray& p, std::ostream* os) { *os << p.name; }

class BenchCatches : public ::testing::TestWithParam<Stray> {};

TEST_P(BenchCatches, StrayAccess) {
    const Stray& s = GetParam();
    OneInsn t;
    RunResult r = t.run(s.insn, s.addr);
    if (!s.fault_contains) {
        EXPECT_EQ(r.end, RunResult::End::ReachedUntil) << r.describe();
        return;
    }
    ASSERT_EQ(r.end, RunResult::End::Fault) << r.describe();
    EXPECT_NE(r.describe().find(s.fault_contains), std::string::npos) << r.describe();
}

constexpr uint32_t kStr = 0xE5810000u;   // str r0, [r1]
constexpr uint32_t kStrb = 0xE5C10000u;  // strb r0, [r1]
constexpr uint32_t kLdr = 0xE5910000u;   // ldr r0, [r1]
constexpr uint32_t kLdrh = 0xE1D100B0u;  // ldrh r0, [r1]

INSTANTIATE_TEST_SUITE_P(
    Accesses, BenchCatches,
    ::testing::Values(
        Stray{"WordWriteOfDr", kStr, 0x020A8000u, nullptr},
        Stray{"WordReadOfCcgr3", kLdr, 0x020C4074u, nullptr},
        Stray{"WriteOfCgpr", kStr, 0x020C4064u, "must not touch"},
        Stray{"WriteOfCmeor", kStr, 0x020C4088u, "must not touch"},
        Stray{"ReadOfGpio4Psr", kLdr, 0x020A8008u, "must not touch"},
        Stray{"WriteOfPadConfig", kStr, 0x020E041Cu, "must not touch"},
        Stray{"ByteWriteOfDr", kStrb, 0x020A8000u, "size 1"},
        Stray{"HalfwordReadOfGdir", kLdrh, 0x020A8004u, "size 2"},
        Stray{"WriteIntoTheImage", kStr, 0x87800100u, "read-only"},
        Stray{"WriteAtTheStackTop", kStr, 0x80200000u, "unmapped"},
        Stray{"ReadOfAddressZero", kLdr, 0x00000000u, "unmapped"},
        Stray{"UndefinedInstruction", 0xE7F000F0u, 0, "Invalid instruction"},
        Stray{"SupervisorCall", 0xEF000000u, 0, "exception"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BenchCore, CpsrWriteSwitchesRegisterBanks) {
    Core core;
    core.set_reg(UC_ARM_REG_CPSR, kSvc | 0xC0);
    core.set_reg(UC_ARM_REG_SP, 0x80100000u);
    core.set_banked(kIrq, UC_ARM_REG_SP, 0x80110000u);
    core.set_banked(kIrq, UC_ARM_REG_LR, 0x80110004u);
    EXPECT_EQ(core.reg(UC_ARM_REG_SP), 0x80100000u);
    EXPECT_EQ(core.banked(kIrq, UC_ARM_REG_SP), 0x80110000u);
    EXPECT_EQ(core.banked(kIrq, UC_ARM_REG_LR), 0x80110004u);
    EXPECT_EQ(core.reg(UC_ARM_REG_CPSR) & 0x1Fu, kSvc);
}

}  // namespace
}  // namespace bench
