// Symbols the image is built around and the order of its code:
//   0x87800000  __start (ARM) and its literal word
//               the application's functions (Thumb), in definition order
//               __main_from_arm, the link's ARM-to-Thumb veneer
#include "image_under_test.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Formats addresses for failure messages, e.g. 0x87800000.
std::string hex(uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Decoded once and shared by every test in this file.
const CodeScan& image_scan()
{
    static const CodeScan scan = scan_code(blink_image());
    return scan;
}

// True if any symbol of that name sits exactly at the address, even if others of the same name lie
// elsewhere.
bool has_mapping_symbol(const std::string& name, uint64_t address)
{
    for (const ElfSymbol* s : blink_image().symbols_named(name)) {
        if (s->value == address) return true;
    }
    return false;
}

}  // namespace

TEST(Symbols, StartIsAGlobalArmLabelAtTheEntryAndTheSegmentsFirstByte)
{
    const ElfSymbol& start = blink_image().unique_symbol("__start");
    EXPECT_EQ(start.value, 0x87800000u);
    EXPECT_EQ(start.bind, unsigned(STB_GLOBAL));
    EXPECT_EQ(start.type, unsigned(STT_NOTYPE));
    EXPECT_EQ(start.value % 2, 0u) << "an ARM label has bit 0 clear";
    EXPECT_EQ(start.value, blink_image().header().e_entry);
    // Requiring a single segment makes front() below valid and makes its start the only place
    // loading begins.
    ASSERT_EQ(blink_image().program_headers().size(), 1u);
    EXPECT_EQ(start.value, blink_image().program_headers().front().p_vaddr);
    EXPECT_TRUE(has_mapping_symbol("$a", 0x87800000)) << "the first word must be ARM code";
}

// The loader starts at the segment's first byte, so that word must be the
// reset entry's status read (which register it uses is the entry's own
// business; the reset entry tests hold it to one scratch register).
TEST(Symbols, SegmentsFirstWordIsTheResetEntrysFirstInstruction)
{
    ASSERT_EQ(blink_image().program_headers().size(), 1u);
    const CodeScan& scan = image_scan();
    const uint64_t first = blink_image().program_headers().front().p_vaddr;
    ASSERT_FALSE(scan.instructions.empty());
    const Instruction& insn = scan.instructions.front();
    EXPECT_EQ(insn.address, first) << "the segment does not begin with an instruction";
    EXPECT_EQ(insn.function, "__start") << insn.text;
    EXPECT_EQ(insn.set, InstructionSet::Arm) << insn.text;
    EXPECT_EQ(insn.id, unsigned(ARM_INS_MRS)) << insn.text << ": want mrs rN, cpsr";
}

TEST(Symbols, MainIsAGlobalThumbFunction)
{
    const ElfSymbol& main_fn = blink_image().unique_symbol("main");
    EXPECT_EQ(main_fn.type, unsigned(STT_FUNC));
    EXPECT_EQ(main_fn.bind, unsigned(STB_GLOBAL));
    EXPECT_EQ(main_fn.value % 2, 1u) << "Thumb functions have bit 0 set: " << hex(main_fn.value);
    // The symbol value carries the Thumb bit, so main's first instruction lies at that value with
    // bit 0 cleared.
    const uint64_t begin = main_fn.value & ~uint64_t(1);
    EXPECT_EQ(image_scan().mapping_at(begin), 't')
        << "main's first instruction at " << hex(begin) << " is not in a Thumb ($t) region";
}

TEST(Symbols, VeneerIsTwoWordsThatLoadMainsThumbAddressIntoPc)
{
    const ElfSymbol& veneer = blink_image().unique_symbol("__main_from_arm");
    const ElfSymbol& main_fn = blink_image().unique_symbol("main");
    EXPECT_EQ(veneer.type, unsigned(STT_FUNC));
    EXPECT_EQ(veneer.bind, unsigned(STB_LOCAL));
    EXPECT_EQ(veneer.size, 8u);
    // ARM code must begin on a word boundary, unlike Thumb code, which needs only halfword
    // alignment.
    EXPECT_EQ(veneer.value % 4, 0u) << "ARM code on a word boundary: " << hex(veneer.value);
    EXPECT_TRUE(has_mapping_symbol("$a", veneer.value));
    const ElfSection* text = blink_image().section(".text");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->contains(veneer.value, 8));
    // ARM reads PC as the instruction's address + 8, so pc - 4 is the veneer's second word, which
    // holds the target.
    EXPECT_EQ(text->word_at(veneer.value), 0xE51FF004u) << "ldr pc, [pc, #-4]";
    // Compared with the raw symbol value, bit 0 included, so the load into PC switches the
    // processor to Thumb.
    EXPECT_EQ(text->word_at(veneer.value + 4), main_fn.value) << "main's address with the Thumb bit";
}

TEST(Layout, ApplicationFunctionsStandInDefinitionOrderThenTheVeneer)
{
    struct Expected {
        const char* name;
        unsigned bind;
    };
    const std::vector<Expected> order = {
        {"IOMUXC_SetPinMux", STB_LOCAL}, {"clk_enable", STB_GLOBAL}, {"led_init", STB_GLOBAL},
        {"led_on", STB_GLOBAL},          {"led_off", STB_GLOBAL},    {"delay_short", STB_GLOBAL},
        {"delay", STB_GLOBAL},           {"main", STB_GLOBAL},
    };
    // Six 4-byte ARM instructions plus the 4-byte literal: 0x87800000 + 24 + 4 = 0x8780001C is the
    // first byte a Thumb function may occupy.
    uint64_t previous_end = 0x87800000 + 6 * 4 + 4;  // the reset entry and its literal word
    std::string previous = "__start's literal word";
    for (const Expected& e : order) {
        const ElfSymbol& f = blink_image().unique_symbol(e.name);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(f.type, unsigned(STT_FUNC));
        EXPECT_EQ(f.bind, e.bind);
        EXPECT_EQ(f.value % 2, 1u) << "not Thumb: " << hex(f.value);
        EXPECT_GT(f.size, 0u);
        const uint64_t begin = f.value & ~uint64_t(1);
        // GE rather than EQ, so alignment padding between functions is allowed.
        EXPECT_GE(begin, previous_end) << e.name << " at " << hex(begin) << " is not after " << previous;
        previous_end = begin + f.size;
        previous = e.name;
    }
    const ElfSymbol& veneer = blink_image().unique_symbol("__main_from_arm");
    // The veneer is ARM, so its raw value has bit 0 clear and compares directly with an end
    // address.
    EXPECT_GE(veneer.value, previous_end) << "the veneer must follow main";
}

TEST(Layout, EveryByteIsCodeOfAFunctionTheResetLiteralOrZeroPadding)
{
    const CodeScan& scan = image_scan();
    const ElfSection& text = scan.section;
    // 0x87800000 + 6 * 4: the word right after the reset entry's six instructions.
    const uint64_t literal = 0x87800018;
    std::vector<std::string> stray;
    // Walks every byte of the section, one at a time; no function covers the reset literal, so it
    // is excused by address.
    for (uint64_t a = text.header.sh_addr; a < text.header.sh_addr + text.header.sh_size; ++a) {
        const bool in_literal = a >= literal && a < literal + 4;
        const uint8_t byte = text.bytes[a - text.header.sh_addr];
        // Zero bytes outside functions count as padding wherever they are.
        if (scan.function_at(a) == nullptr && !in_literal && byte != 0) {
            stray.push_back(hex(a));
        }
    }
    EXPECT_TRUE(stray.empty()) << "non-zero bytes outside every function, first at " << stray.front();
}
