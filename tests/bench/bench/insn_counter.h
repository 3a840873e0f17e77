// Counts the guest instructions executed in a code range: every instruction
// the core issues, including those that an IT block turns into no-ops.
//
// Unicorn fires no code hook for a Thumb instruction whose IT condition
// fails, so each IT instruction is counted together with the whole block it
// governs, and the hooks that then fire inside that block are not counted
// again.
#pragma once

#include <cstdint>

#include "core.h"

namespace bench {

class InsnCounter {
public:
    InsnCounter(Core& core, uint32_t lo, uint32_t hi);
    InsnCounter(const InsnCounter&) = delete;
    InsnCounter& operator=(const InsnCounter&) = delete;
    // Instructions executed so far; at a hook on an instruction, the number
    // executed before it.
    uint64_t count() const { return count_; }

private:
    static void tick(uc_engine* uc, uint64_t addr, uint32_t size, void* user);
    uint64_t count_ = 0;
    uint32_t it_block_lo_ = 0;  // instructions in [lo, hi) were counted with their IT
    uint32_t it_block_hi_ = 0;
};

}  // namespace bench
