// Running guest code: one function by name with chosen arguments (it
// returns to the return pad, which ends the run), or the whole image from
// its reset entry with a chosen status register at hand-over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

struct CallSetup {
    std::vector<uint32_t> args;         // r0..r3
    std::vector<uint32_t> stack_words;  // at SP, SP+4, ... (arguments 5, 6, ...)
    uint32_t sp = kStackTop - 8;        // SP at the call (before stack_words are pushed)
    uint64_t budget = 1'000'000;        // instructions
};

// Calls 'fn' in Thumb or ARM state as its symbol says, from Supervisor mode
// with IRQ and FIQ masked; LR points at the return pad.
RunResult call_function(Bench& b, const std::string& fn, const CallSetup& setup = {});

// Register values the calling convention obliges a function to preserve.
constexpr uint32_t kCalleeSaved = 0xC0DE0000u;  // r4..r11 get this + index

struct Handover {
    uint32_t cpsr = kSvc | 0xC0;  // mode, flags and masks as the loader leaves them
    uint32_t start = kImageBase;  // where the loader jumps (ARM state)
    uint32_t until = 0;           // stop address, 0: run until a hook stops it
    uint64_t budget = 200'000'000;
    uint64_t timeout_ms = 60'000;
};

// Puts the core in the hand-over state (CPSR as given, T clear) and runs.
RunResult run_from_reset(Bench& b, const Handover& h);

}  // namespace bench
