// One emulated Cortex-A7 core (Unicorn) with the board's memory map:
//
//   0x020A8000.. GPIO4, 0x020C4000.. CCM, 0x020E0000.. IOMUXC  (register model)
//   0x7FFF0000   return pad: a function run returns here and the run stops
//   0x80000000   DDR, read/write, up to the stack top 0x80200000 (exclusive)
//   0x87800000   the image's segment, read/execute only
//
// Anything the guest does outside that (unmapped or write-protected memory,
// an undefined instruction, any exception) ends the run and is recorded as a
// fault. The floating-point unit is left as reset leaves it: off.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr uint32_t kStackBase = 0x80000000u;
constexpr uint32_t kStackTop = 0x80200000u;   // exclusive: the reset entry's SP
constexpr uint32_t kReturnPad = 0x7FFF0000u;  // magic return address
constexpr uint32_t kImageBase = 0x87800000u;

// Processor modes (CPSR.M).
enum Mode : uint32_t {
    kUsr = 0x10, kFiq = 0x11, kIrq = 0x12, kSvc = 0x13,
    kAbt = 0x17, kUnd = 0x1B, kSys = 0x1F,
};
constexpr uint32_t kCpsrT = 1u << 5;

struct RunResult {
    enum class End {
        ReachedUntil,     // PC arrived at the stop address (function returned)
        StoppedByBench,   // a hook asked to stop (e.g. enough blink cycles)
        OutOfBudget,      // instruction budget or timeout ran out
        Fault,            // emulator error or a recorded bench fault
    };
    End end = End::Fault;
    uc_err err = UC_ERR_OK;
    uint32_t pc = 0;
    std::vector<std::string> faults;
    std::string describe() const;
};

class Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    uc_engine* uc() const { return uc_; }

    // Places segment bytes at 'at' (read/execute only). May be called for
    // several copies at different addresses.
    void map_code(const std::vector<uint8_t>& bytes, uint32_t at);

    uint32_t reg(int id) const;
    void set_reg(int id, uint32_t v);
    // Banked registers of another mode: switches CPSR.M through the
    // emulator (which swaps the banks, as the hardware would), reads or
    // writes, and switches back.
    uint32_t banked(uint32_t mode, int id);
    void set_banked(uint32_t mode, int id, uint32_t v);
    uint32_t fpexc() const { return reg(UC_ARM_REG_FPEXC); }
    uint32_t cpacr() const;

    // Puts FPEXC and CPACR to their reset value 0: no VFP/NEON access.
    void fpu_reset_state();

    // Records a fault and stops the emulation as soon as possible.
    void fault(const std::string& what);
    // A hook's request to end the run normally.
    void request_stop();
    const std::vector<std::string>& faults() const { return faults_; }

    // Runs from 'begin' (bit 0 set: Thumb) until PC == until (0: never),
    // at most 'budget' instructions and 'timeout_ms' of host time.
    RunResult run(uint32_t begin, uint32_t until, uint64_t budget, uint64_t timeout_ms = 20000);

private:
    uc_engine* uc_ = nullptr;
    std::vector<std::string> faults_;
    bool stop_requested_ = false;
};

std::string hex(uint64_t v);

}  // namespace bench
