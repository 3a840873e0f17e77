// The reset entry at 0x87800000: six ARM instructions and one literal word.
//   mrs rN, cpsr / bic rN, #0x1f / orr rN, #0x13 / msr cpsr_fc, rN
//   ldr sp, =0x80200000 / b main (through the veneer)
// rN is any one scratch register: what matters is each word's opcode, its
// immediate and the status write's field mask, not which register it names.
#include "image_under_test.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// One instruction of the mode change: the bits that must be as given
// (condition, opcode, no flag setting, the status write's field mask), the
// 4-bit register fields that must all name the scratch register, and for
// bic and orr the value of the modified immediate, decoded, since an
// assembler may rotate it.
struct ModeChangeStep {
    const char* name;
    uint32_t address;
    uint32_t fixed_mask;
    uint32_t fixed;
    std::vector<int> register_fields;  // lowest bit of each
    std::optional<uint32_t> immediate;
    const char* meaning;
};

std::ostream& operator<<(std::ostream& os, const ModeChangeStep& s)
{
    return os << std::hex << "0x" << s.address << ": " << s.meaning;
}

const std::vector<ModeChangeStep>& mode_change_steps()
{
    static const std::vector<ModeChangeStep> steps = {
        {"ReadStatus", 0x87800000, 0xFFFF0FFF, 0xE10F0000, {12}, std::nullopt, "mrs rN, cpsr"},
        {"ClearModeField", 0x87800004, 0xFFF00000, 0xE3C00000, {16, 12}, 0x1F, "bic rN, rN, #0x1f (flags kept)"},
        {"SetSupervisorMode", 0x87800008, 0xFFF00000, 0xE3800000, {16, 12}, 0x13, "orr rN, rN, #0x13 (flags kept)"},
        // Bits 19..16 are the field mask f s x c: cpsr_c alone would not
        // write the flags back as read, cpsr_fsxc would also write bits 23..8.
        {"WriteOnlyFlagsAndControlBytes", 0x8780000C, 0xFFFFFFF0, 0xE129F000, {0}, std::nullopt,
         "msr cpsr_fc, rN"},
    };
    return steps;
}

// ARM modified immediate: an 8-bit value rotated right by twice bits 11..8.
uint32_t modified_immediate(uint32_t word)
{
    const uint32_t value = word & 0xFF;
    const unsigned rotation = 2 * ((word >> 8) & 0xF);
    return rotation == 0 ? value : (value >> rotation) | (value << (32 - rotation));
}

std::string hex(uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

std::string found(uint32_t address, uint32_t word)
{
    const Instruction* insn = instruction_at(address);
    return hex(word) + " (" + (insn != nullptr ? insn->text : "not an instruction") + ")";
}

uint32_t entry_word(uint32_t address)
{
    const ElfSection* text = blink_image().section(".text");
    if (text == nullptr) throw std::runtime_error("the image has no .text");
    return text->word_at(address);
}

class ModeChangeWords : public testing::TestWithParam<ModeChangeStep> {};

}  // namespace

// The mode change must touch only the mode field.
TEST_P(ModeChangeWords, Is)
{
    const ModeChangeStep& want = GetParam();
    const uint32_t word = entry_word(want.address);
    EXPECT_EQ(hex(word & want.fixed_mask), hex(want.fixed))
        << "found " << found(want.address, word) << ", want " << want.meaning;
    if (want.immediate) {
        EXPECT_EQ(hex(modified_immediate(word)), hex(*want.immediate))
            << "immediate of " << found(want.address, word) << ", want " << want.meaning;
    }
}

INSTANTIATE_TEST_SUITE_P(ResetEntry, ModeChangeWords, testing::ValuesIn(mode_change_steps()),
                         [](const testing::TestParamInfo<ModeChangeStep>& info) {
                             return std::string(info.param.name);
                         });

// The value read is the value changed and the value written: one register
// carries it through all four, and it is a general-purpose one (r0..r12),
// so that neither the loader's stack pointer nor its link register changes.
TEST(ResetEntry, ModeChangeCarriesTheStatusInOneScratchRegister)
{
    std::set<uint32_t> named;
    std::string listing;
    for (const ModeChangeStep& step : mode_change_steps()) {
        const uint32_t word = entry_word(step.address);
        listing += "\n  " + found(step.address, word);
        for (int field : step.register_fields) {
            named.insert((word >> field) & 0xF);
        }
    }
    ASSERT_EQ(named.size(), 1u) << "the mode change must keep the status in one register:" << listing;
    EXPECT_LE(*named.begin(), 12u) << "scratch register r" << *named.begin() << " is sp, lr or pc:" << listing;
}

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
