// Counts the guest instructions executed in a code range (every instruction
// the core issues, including those an IT block turns into no-ops).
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
    static void tick(uc_engine*, uint64_t, uint32_t, void* user) {
        ++static_cast<InsnCounter*>(user)->count_;
    }
    uint64_t count_ = 0;
};

}  // namespace bench
