#include "insn_counter.h"

#include <stdexcept>
#include <string>

namespace bench {

namespace {

uint16_t halfword_at(uc_engine* uc, uint64_t addr) {
    uint16_t h = 0;
    uc_mem_read(uc, addr, &h, sizeof h);
    return h;
}

// A Thumb instruction is 32 bits wide when its first halfword starts with
// 0b11101, 0b11110 or 0b11111.
uint32_t thumb_size(uint16_t first) {
    return (first >> 11) >= 0x1D ? 4 : 2;
}

// IT is 0xBFxy with a non-zero mask y; the lowest set bit of the mask tells
// the block's length: bit 3 one instruction ... bit 0 four.
int it_block_length(uint16_t insn) {
    if ((insn & 0xFF00) != 0xBF00 || (insn & 0xF) == 0) return 0;
    for (int n = 1; n <= 4; ++n)
        if (insn & (1u << (4 - n))) return n;
    return 0;
}

}  // namespace

InsnCounter::InsnCounter(Core& core, uint32_t lo, uint32_t hi) {
    uc_hook h;
    uc_err e = uc_hook_add(core.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(tick), this, lo, hi - 1);
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("count hook: ") + uc_strerror(e));
}

void InsnCounter::tick(uc_engine* uc, uint64_t addr, uint32_t size, void* user) {
    auto* self = static_cast<InsnCounter*>(user);
    if (addr >= self->it_block_lo_ && addr < self->it_block_hi_) return;  // counted with its IT
    ++self->count_;
    if (size != 2) return;
    int block = it_block_length(halfword_at(uc, addr));
    if (block == 0) return;
    uint32_t end = static_cast<uint32_t>(addr) + 2;
    for (int i = 0; i < block; ++i) end += thumb_size(halfword_at(uc, end));
    self->it_block_lo_ = static_cast<uint32_t>(addr) + 2;
    self->it_block_hi_ = end;
    self->count_ += static_cast<uint64_t>(block);
}

}  // namespace bench
