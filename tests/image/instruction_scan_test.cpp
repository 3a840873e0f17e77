// Every instruction of the image, decoded as ARM where $a says and as Thumb
// where $t says. The FPU is never switched on and nothing handles an
// exception, so the code must stay within plain ARMv7-A integer
// instructions; the only mode change is the reset entry's.
#include "image_under_test.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

const CodeScan& image_scan()
{
    static const CodeScan scan = scan_code(blink_image());
    return scan;
}

const std::set<std::string> kArmFunctions = {"__start", "__main_from_arm"};

}  // namespace

TEST(InstructionScan, DecodesEveryCodeByteOfEveryFunction)
{
    EXPECT_TRUE(image_scan().undecodable.empty()) << describe(image_scan().undecodable);
    std::map<std::string, int> per_function;
    for (const Instruction& insn : image_scan().instructions) {
        ++per_function[insn.function];
    }
    for (const char* name : {"__start", "IOMUXC_SetPinMux", "clk_enable", "led_init", "led_on", "led_off",
                             "delay_short", "delay", "main", "__main_from_arm"}) {
        EXPECT_GT(per_function[name], 0) << "no instruction decoded in " << name;
    }
}

TEST(InstructionScan, ArmOnlyInTheResetEntryAndTheVeneerThumbEverywhereElse)
{
    EXPECT_TRUE(instruction_set_mismatches(image_scan(), kArmFunctions).empty())
        << describe(instruction_set_mismatches(image_scan(), kArmFunctions));
    int arm = 0;
    for (const Instruction& insn : image_scan().instructions) {
        arm += insn.set == InstructionSet::Arm ? 1 : 0;
    }
    EXPECT_EQ(arm, 6 + 1) << "the reset entry's six and the veneer's one";
}

TEST(InstructionScan, NoFloatingPointSimdCoprocessorDivideExclusiveBarrierWaitOrExceptionInstruction)
{
    const std::vector<Finding> found = forbidden_instructions(image_scan());
    EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(InstructionScan, StatusRegisterAccessOnlyInTheResetEntry)
{
    const std::vector<Finding> found = status_register_access_outside(image_scan(), {"__start"});
    EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(InstructionScan, EveryLoadAndStoreIsAWordAccess)
{
    const std::vector<Finding> found = non_word_memory_accesses(image_scan());
    EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(InstructionScan, EveryBranchLandsOnAFunctionStartOrInsideItsOwnFunction)
{
    const std::vector<Finding> found = stray_branches(image_scan());
    EXPECT_TRUE(found.empty()) << describe(found);
}
