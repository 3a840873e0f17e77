// The reset entry at 0x87800000: six ARM instructions and one literal word.
//   mrs r0, cpsr / bic r0, #0x1f / orr r0, #0x13 / msr cpsr_fc, r0
//   ldr sp, =0x80200000 / b main (through the veneer)
#include "image_under_test.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

const CodeScan& image_scan()
{
    static const CodeScan scan = scan_code(blink_image());
    return scan;
}

const Instruction* instruction_at(uint64_t address)
{
    for (const Instruction& insn : image_scan().instructions) {
        if (insn.address == address) return &insn;
    }
    return nullptr;
}

struct ModeChangeWord {
    const char* name;
    uint32_t address;
    uint32_t word;
    const char* meaning;
};

std::ostream& operator<<(std::ostream& os, const ModeChangeWord& w)
{
    return os << std::hex << "0x" << w.address << ": 0x" << w.word << " " << w.meaning;
}

class ModeChangeWords : public testing::TestWithParam<ModeChangeWord> {};

}  // namespace

// The mode change must touch only the mode field. The status write's field
// mask is part of the word (bits 19..16: f s x c); cpsr_c alone is not
// enough to keep the flags as read, and cpsr_fsxc also writes bits 23..8.
TEST_P(ModeChangeWords, Is)
{
    const ModeChangeWord& expected = GetParam();
    const ElfSection* text = blink_image().section(".text");
    ASSERT_NE(text, nullptr);
    const uint32_t actual = text->word_at(expected.address);
    const Instruction* insn = instruction_at(expected.address);
    EXPECT_EQ(actual, expected.word) << std::hex << "found 0x" << actual << " ("
                                     << (insn != nullptr ? insn->text : "not an instruction") << "), want "
                                     << expected.meaning;
}

INSTANTIATE_TEST_SUITE_P(
    ResetEntry, ModeChangeWords,
    testing::Values(
        ModeChangeWord{"ReadStatus", 0x87800000, 0xE10F0000, "mrs r0, cpsr"},
        ModeChangeWord{"ClearModeField", 0x87800004, 0xE3C0001F, "bic r0, r0, #0x1f"},
        ModeChangeWord{"SetSupervisorMode", 0x87800008, 0xE3800013, "orr r0, r0, #0x13"},
        ModeChangeWord{"WriteOnlyFlagsAndControlBytes", 0x8780000C, 0xE129F000, "msr cpsr_fc, r0"}),
    [](const testing::TestParamInfo<ModeChangeWord>& info) { return std::string(info.param.name); });

TEST(ResetEntry, IsSixArmInstructionsThenItsLiteralWord)
{
    std::vector<const Instruction*> entry;
    for (const Instruction& insn : image_scan().instructions) {
        if (insn.function == "__start") entry.push_back(&insn);
    }
    ASSERT_EQ(entry.size(), 6u);
    for (size_t i = 0; i < entry.size(); ++i) {
        EXPECT_EQ(entry[i]->address, 0x87800000u + 4 * i);
        EXPECT_EQ(entry[i]->set, InstructionSet::Arm) << entry[i]->text;
    }
    EXPECT_EQ(image_scan().mapping_at(0x87800018), 'd') << "the literal word is data";
    const ElfSection* text = blink_image().section(".text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->word_at(0x87800018), 0x80200000u) << "stack top";
}

TEST(ResetEntry, LoadsTheStackPointerFromTheLiteralWord)
{
    const Instruction* load = instruction_at(0x87800010);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->id, unsigned(ARM_INS_LDR)) << load->text;
    ASSERT_FALSE(load->bytes.empty());
    EXPECT_EQ(load->bytes[3], 0xE5) << "unconditional single-word load, " << load->text;
    EXPECT_EQ((load->bytes[1] >> 4) & 0xF, 13) << "destination must be sp, " << load->text;
    ASSERT_TRUE(load->literal_address.has_value()) << load->text << " is not PC-relative";
    EXPECT_EQ(*load->literal_address, 0x87800018u) << load->text;
}

TEST(ResetEntry, BranchesWithoutLinkToTheVeneer)
{
    const Instruction* branch = instruction_at(0x87800014);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->id, unsigned(ARM_INS_B)) << branch->text << ": want a plain branch, no link";
    EXPECT_EQ(branch->bytes[3], 0xEA) << "unconditional, " << branch->text;
    ASSERT_TRUE(branch->direct_target.has_value()) << branch->text;
    EXPECT_EQ(*branch->direct_target, blink_image().unique_symbol("__main_from_arm").value) << branch->text;
}
