// The three register blocks the firmware drives (CCM, IOMUXC, GPIO4), mapped
// as emulator MMIO. A register reads back what was last stored, or a preset
// value, or 0. Every access is appended to the trace. An access that is not
// a whole 32-bit word, or that hits a register the firmware has no business
// with, is a fault that stops the run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <set>

#include "core.h"
#include "trace.h"

namespace bench {

namespace reg {
constexpr uint32_t CCM_BASE = 0x020C4000u;
constexpr uint32_t CCM_CGPR = 0x020C4064u;
constexpr uint32_t CCM_CCGR0 = 0x020C4068u;
constexpr uint32_t CCM_CCGR6 = 0x020C4080u;
constexpr uint32_t CCM_RESERVED_84 = 0x020C4084u;
constexpr uint32_t CCM_CMEOR = 0x020C4088u;
constexpr uint32_t IOMUXC_BASE = 0x020E0000u;
constexpr uint32_t MUX_NAND_DATA04 = 0x020E0190u;
constexpr uint32_t MUX_NAND_DATA05 = 0x020E0194u;
constexpr uint32_t PAD_NAND_DATA04 = 0x020E041Cu;
constexpr uint32_t PAD_NAND_DATA05 = 0x020E0420u;
constexpr uint32_t GPIO4_BASE = 0x020A8000u;
constexpr uint32_t GPIO4_DR = 0x020A8000u;
constexpr uint32_t GPIO4_GDIR = 0x020A8004u;
constexpr uint32_t BLOCK_SIZE = 0x4000u;
constexpr uint32_t RED = 1u << 6;    // GPIO4 pin 6
constexpr uint32_t GREEN = 1u << 7;  // GPIO4 pin 7
}  // namespace reg

class RegisterModel {
public:
    // Maps the three blocks into the core.
    explicit RegisterModel(Core& core);
    RegisterModel(const RegisterModel&) = delete;
    RegisterModel& operator=(const RegisterModel&) = delete;

    void preset(uint32_t addr, uint32_t value) { values_[addr] = value; }
    uint32_t value(uint32_t addr) const;

    const Trace& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }

    // Called after every recorded write; may change the stored values, as
    // another agent on the bus would (e.g. flip a DR bit behind the code).
    using WriteObserver = std::function<void(RegisterModel&, const Access&)>;
    void on_write(WriteObserver fn) { observer_ = std::move(fn); }

    // Registers the firmware may touch.
    static bool allowed(uint32_t addr);

    uint64_t read(uint32_t addr, unsigned size);
    void write(uint32_t addr, unsigned size, uint32_t value);

private:
    bool check(Dir dir, uint32_t addr, unsigned size, uint32_t value);

    struct Block {
        uint32_t base;
        RegisterModel* model;
    };
    static uint64_t mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user);
    static void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);

    Core& core_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::map<uint32_t, uint32_t> values_;
    Trace trace_;
    WriteObserver observer_;
};

}  // namespace bench
