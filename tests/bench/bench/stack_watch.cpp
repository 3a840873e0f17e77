/*
 * Installs emulator hooks that watch the firmware's stack and its data reads from the image. Stack
 * accesses lower the lowest-access mark, count writes, fault on anything other than an aligned
 * word, and are logged only while recording is on. Image data reads are always logged with the PC
 * that made them. A code hook samples SP at each instruction to keep the lowest-SP mark.
 * reset_marks restarts both marks and the write count without touching the logs.
 */
#include "stack_watch.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

StackWatch::StackWatch(Core& core, uint32_t code_lo, uint32_t code_hi) : core_(core) {
    uc_hook h;
    // The hook handle is written into the shared h and not kept after this call.
    auto add = [&](int type, void* cb, uint64_t lo, uint64_t hi) {
        uc_err e = uc_hook_add(core_.uc(), &h, type, cb, this, lo, hi);
        if (e != UC_ERR_OK) throw std::runtime_error(std::string("stack hook: ") + uc_strerror(e));
    };
    // Unicorn hook ranges include their end address, hence the -1 on each upper bound.
    add(UC_HOOK_MEM_WRITE | UC_HOOK_MEM_READ_AFTER, reinterpret_cast<void*>(on_stack), kStackBase,
        kStackTop - 1);
    add(UC_HOOK_MEM_READ_AFTER, reinterpret_cast<void*>(on_image_read), code_lo, code_hi - 1);
    // SP at every instruction: exact, and cheap enough for a few blink cycles.
    add(UC_HOOK_CODE, reinterpret_cast<void*>(on_insn), code_lo, code_hi - 1);
}

void StackWatch::reset_marks() {
    lowest_sp_ = kStackTop;
    lowest_access_ = kStackTop;
    writes_ = 0;
}

uint32_t StackWatch::high_water() const {
    // The mark is taken from whichever is lower, SP or an accessed address. For example, if SP
    // fell to kStackTop-0x40 but a word was stored at kStackTop-0x48, the result is 0x48, that is
    // 72 bytes.
    return kStackTop - std::min(lowest_sp_, lowest_access_);
}

void StackWatch::on_stack(uc_engine* uc, uc_mem_type type, uint64_t addr, int size, int64_t value,
                          void* user) {
    auto* self = static_cast<StackWatch*>(user);
    uint32_t a = static_cast<uint32_t>(addr);
    // The mark is updated before the size check, so a faulting access still counts toward the
    // high-water mark.
    self->lowest_access_ = std::min(self->lowest_access_, a);
    bool write = type == UC_MEM_WRITE;
    // The bool adds 0 or 1.
    self->writes_ += write;
    // Reporting the fault does not return early, so the bad access is still logged below.
    if (size != 4 || (a & 3) != 0)
        self->core_.fault("stack access of size " + std::to_string(size) + " at " + hex(a));
    if (self->record_) {
        uint32_t pc = 0;
        uc_reg_read(uc, UC_ARM_REG_PC, &pc);
        // For a write hook the value is the one being stored; for a read-after hook it is the one
        // read. The entry records the PC in place of the size.
        self->log_.push_back({write ? Dir::Write : Dir::Read, a, static_cast<uint32_t>(value), pc});
    }
}

void StackWatch::on_image_read(uc_engine* uc, uc_mem_type, uint64_t addr, int size, int64_t value,
                               void* user) {
    auto* self = static_cast<StackWatch*>(user);
    uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    // Image data reads are expected to be aligned words.
    if (size != 4 || (addr & 3) != 0)
        self->core_.fault("image read of size " + std::to_string(size) + " at " + hex(addr));
    self->image_reads_.push_back(
        {Dir::Read, static_cast<uint32_t>(addr), static_cast<uint32_t>(value), pc});
}

void StackWatch::on_insn(uc_engine* uc, uint64_t, uint32_t, void* user) {
    auto* self = static_cast<StackWatch*>(user);
    uint32_t sp = 0;
    uc_reg_read(uc, UC_ARM_REG_SP, &sp);
    // SP values outside the stack region are the loader's, before the
    // reset entry has set the stack.
    if (sp >= kStackBase && sp < self->lowest_sp_) self->lowest_sp_ = sp;
}

}  // namespace bench
