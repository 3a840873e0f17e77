// Watches the memory the firmware uses besides its registers: the stack
// (lowest stack pointer, lowest address touched, optional log of every
// access) and data reads of the image (the literal words).
#pragma once

#include <cstdint>
#include <vector>

#include "core.h"
#include "trace.h"

namespace bench {

struct MemAccess {
    Dir dir;
    uint32_t addr;
    uint32_t value;
    uint32_t pc;
};

class StackWatch {
public:
    // Hooks the stack region and the code at [code_lo, code_hi).
    StackWatch(Core& core, uint32_t code_lo, uint32_t code_hi);
    StackWatch(const StackWatch&) = delete;
    StackWatch& operator=(const StackWatch&) = delete;

    // Keep a log of every stack access (costly for long runs).
    void record(bool on) { record_ = on; }
    void reset_marks();

    // Lowest value SP had at any instruction of the code range, and lowest
    // stack address read or written, since the last reset.
    uint32_t lowest_sp() const { return lowest_sp_; }
    uint32_t lowest_access() const { return lowest_access_; }
    uint32_t stack_writes() const { return writes_; }
    // Bytes of stack used below kStackTop.
    uint32_t high_water() const;

    const std::vector<MemAccess>& log() const { return log_; }
    const std::vector<MemAccess>& image_reads() const { return image_reads_; }
    void clear_logs() { log_.clear(); image_reads_.clear(); }

private:
    static void on_stack(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*);
    static void on_image_read(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*);
    static void on_insn(uc_engine*, uint64_t, uint32_t, void*);

    Core& core_;
    bool record_ = false;
    uint32_t lowest_sp_ = kStackTop;
    uint32_t lowest_access_ = kStackTop;
    uint32_t writes_ = 0;
    std::vector<MemAccess> log_;
    std::vector<MemAccess> image_reads_;
};

}  // namespace bench
