// The id of a decoded instruction, the same under capstone 4 and 5, so
// that the scan's rules can name an instruction by its id on either.
//
// Capstone 5 gives every ARMv7 hint (nop, yield, wfe, wfi, sev, sevl) the
// one id ARM_INS_HINT, and Thumb's eret (SUBS PC, LR, #0) the id of SUBS;
// capstone 4 gives each its own id. The difference is settled here, and
// only here, by the library's version.
#pragma once

#include <capstone/capstone.h>

enum class InstructionSet;

unsigned instruction_id(const cs_insn& insn, InstructionSet set);
