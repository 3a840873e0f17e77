/*
 * Under capstone 5 and later, works out hint ids again from the raw encoding and turns Thumb's
 * SUBS PC, LR, #0 into ERET. Under older versions capstone's own id passes through unchanged.
 * Hints numbered 0 to 5 get their own ids; every other number keeps ARM_INS_HINT.
 */
#include "instruction_id.h"

#include "instruction_scan.h"

#include <cstdint>

namespace {

#if CS_API_MAJOR >= 5

uint32_t halfword(const cs_insn& insn, int index)
{
    // Little-endian halfword: index 0 is bytes 0 and 1, which for a Thumb-2 instruction is the
    // leading halfword.
    return uint32_t(insn.bytes[2 * index]) | uint32_t(insn.bytes[2 * index + 1]) << 8;
}

// The hint number of an ARMv7 hint instruction, from its encoding: ARM
// cond 0011 0010 0000 1111 0000 hint8, Thumb 1011 1111 hint4 0000, Thumb-2
// 1111 0011 1010 1111 1000 0000 hint8. -1 if the bytes are none of these.
int hint_number(const cs_insn& insn, InstructionSet set)
{
    if (set == InstructionSet::Arm && insn.size == 4) {
        // ARM words are little-endian too, so halfword 0 is the low half; the mask drops the
        // condition nibble and the hint byte before comparing.
        const uint32_t word = halfword(insn, 0) | halfword(insn, 1) << 16;
        return (word & 0x0FFFFF00u) == 0x0320F000u ? int(word & 0xFFu) : -1;
    }
    if (set == InstructionSet::Thumb && insn.size == 2) {
        const uint32_t first = halfword(insn, 0);
        // In the 16-bit form, the low four bits must be zero, or the encoding is an IT instruction
        // rather than a hint.
        return (first & 0xFF0Fu) == 0xBF00u ? int((first >> 4) & 0xFu) : -1;
    }
    if (set == InstructionSet::Thumb && insn.size == 4) {
        const uint32_t first = halfword(insn, 0), second = halfword(insn, 1);
        return first == 0xF3AFu && (second & 0xFF00u) == 0x8000u ? int(second & 0xFFu) : -1;
    }
    return -1;
}

unsigned hint_id(int number)
{
    switch (number) {
        case 0: return ARM_INS_NOP;
        case 1: return ARM_INS_YIELD;
        case 2: return ARM_INS_WFE;
        case 3: return ARM_INS_WFI;
        case 4: return ARM_INS_SEV;
        case 5: return ARM_INS_SEVL;
        // Any other number, including -1 from an encoding that matched none of the forms, keeps
        // the generic hint id.
        default: return ARM_INS_HINT;
    }
}

// Thumb's ERET is the encoding of SUBS PC, LR, #0: 1111 0011 1101 1110
// 1000 1111 0000 0000.
bool is_thumb_eret(const cs_insn& insn, InstructionSet set)
{
    return set == InstructionSet::Thumb && insn.size == 4 && halfword(insn, 0) == 0xF3DEu &&
           halfword(insn, 1) == 0x8F00u;
}

#endif

}  // namespace

unsigned instruction_id(const cs_insn& insn, InstructionSet set)
{
#if CS_API_MAJOR >= 5
    if (insn.id == ARM_INS_HINT) {
        return hint_id(hint_number(insn, set));
    }
    if (is_thumb_eret(insn, set)) {
        return ARM_INS_ERET;
    }
#else
    (void)set;
#endif
    return insn.id;
}
