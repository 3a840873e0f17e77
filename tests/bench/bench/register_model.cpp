/*
 * Serves every MMIO access in the three mapped blocks. The static callbacks use the Block record
 * to turn a block offset back into an absolute address. read and write then append the access to
 * the trace, check its size and address, and consult or update the stored values. A failed check
 * reports a fault to the core. A read still returns the stored value, but a rejected write is
 * neither stored nor shown to the observer.
 */
#include "register_model.h"

#include <iomanip>
#include <stdexcept>

namespace bench {

std::ostream& operator<<(std::ostream& os, const Access& a) {
    // The stream's flags are saved and restored so that hex, uppercase and the fill set here do
    // not leak into later output.
    std::ios_base::fmtflags f(os.flags());
    os << (a.dir == Dir::Read ? "R " : "W ") << "0x" << std::hex << std::uppercase
       << std::setw(8) << std::setfill('0') << a.addr << " = 0x" << std::setw(8) << a.value;
    // Only a non-word size is noted, so a word write prints as, for example, "W 0x020A8000 =
    // 0x5A5A5A1A".
    if (a.size != 4) os << std::dec << " (size " << a.size << ")";
    os.flags(f);
    return os;
}

uint64_t RegisterModel::mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
    auto* b = static_cast<Block*>(user);
    // The offset is relative to the block's base, so offset 4 in the GPIO4 block becomes
    // 0x020A8004.
    return b->model->read(b->base + static_cast<uint32_t>(offset), size);
}

void RegisterModel::mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    auto* b = static_cast<Block*>(user);
    b->model->write(b->base + static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
}

RegisterModel::RegisterModel(Core& core) : core_(core) {
    // Each block is mapped whole, so a stray access anywhere in it lands
    // here and is reported instead of ending as an unmapped-memory error.
    for (uint32_t base : {reg::CCM_BASE, reg::IOMUXC_BASE, reg::GPIO4_BASE}) {
        // Each Block sits behind a unique_ptr so its address, which is given to the emulator as
        // user data, stays fixed when the vector grows.
        blocks_.push_back(std::make_unique<Block>(Block{base, this}));
        uc_err e = uc_mmio_map(core_.uc(), base, reg::BLOCK_SIZE, mmio_read, blocks_.back().get(),
                               mmio_write, blocks_.back().get());
        if (e != UC_ERR_OK) throw std::runtime_error(std::string("uc_mmio_map: ") + uc_strerror(e));
    }
}

bool RegisterModel::allowed(uint32_t addr) {
    // This accepts the seven word-aligned addresses 0x020C4068, 0x020C406C, ... 0x020C4080 (CCGR0
    // to CCGR6).
    if (addr >= reg::CCM_CCGR0 && addr <= reg::CCM_CCGR6 && (addr & 3) == 0) return true;
    return addr == reg::MUX_NAND_DATA04 || addr == reg::MUX_NAND_DATA05 ||
           addr == reg::GPIO4_DR || addr == reg::GPIO4_GDIR;
}

uint32_t RegisterModel::value(uint32_t addr) const {
    auto it = values_.find(addr);
    // A register that was never preset or written reads as 0.
    return it == values_.end() ? 0 : it->second;
}

bool RegisterModel::check(Dir dir, uint32_t addr, unsigned size, uint32_t value) {
    const char* what = dir == Dir::Read ? "read" : "write";
    if (size != 4) {
        core_.fault(std::string(what) + " of size " + std::to_string(size) + " at register " +
                    hex(addr) + " (only whole 32-bit words are allowed)");
        return false;
    }
    if (!allowed(addr)) {
        core_.fault(std::string(what) + " of register " + hex(addr) + " (value " + hex(value) +
                    "), which the firmware must not touch");
        return false;
    }
    return true;
}

uint64_t RegisterModel::read(uint32_t addr, unsigned size) {
    uint32_t v = value(addr);
    // The access is recorded before the check, so a faulting read still shows in the trace.
    trace_.push_back({Dir::Read, addr, v, size});
    check(Dir::Read, addr, size, v);
    return v;
}

void RegisterModel::write(uint32_t addr, unsigned size, uint32_t value) {
    trace_.push_back({Dir::Write, addr, value, size});
    // A rejected write leaves the stored value unchanged and skips the observer; the observer gets
    // the access just appended.
    if (!check(Dir::Write, addr, size, value)) return;
    values_[addr] = value;
    if (observer_) observer_(*this, trace_.back());
}

}  // namespace bench
