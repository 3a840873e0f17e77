/*
 * Wraps one Unicorn engine as the bench core. The constructor maps the stack DDR and the return
 * pad, installs the invalid-memory and exception hooks, and resets the FPU state. Hooks report
 * through fault(), which records text and stops the emulator. run() clears the faults and the stop
 * flag, starts the emulator and classifies how it ended. Every register access throws on an
 * emulator error.
 */
#include "core.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

// Zero-padded to at least eight hex digits, e.g. 0x1234 gives 0x00001234; wider values simply
// grow.
std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
    return buf;
}

namespace {

// Turns any Unicorn error into an exception naming the step, so setup never continues on a
// half-built engine.
void check(uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
}

const char* mem_kind(uc_mem_type t) {
    switch (t) {
        case UC_MEM_READ_UNMAPPED: return "read of unmapped memory";
        case UC_MEM_WRITE_UNMAPPED: return "write to unmapped memory";
        case UC_MEM_FETCH_UNMAPPED: return "fetch from unmapped memory";
        case UC_MEM_WRITE_PROT: return "write to read-only memory";
        case UC_MEM_READ_PROT: return "read of protected memory";
        case UC_MEM_FETCH_PROT: return "fetch from non-executable memory";
        default: return "bad memory access";
    }
}

// Returning false tells Unicorn the access was not handled, so emulation stops with an error as
// well as the recorded fault.
bool on_invalid_mem(uc_engine* uc, uc_mem_type type, uint64_t addr, int size, int64_t value,
                    void* user) {
    auto* core = static_cast<Core*>(user);
    uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    core->fault(std::string(mem_kind(type)) + " at " + hex(addr) + " (size " +
                std::to_string(size) + ", value " + hex(static_cast<uint32_t>(value)) +
                ") from PC " + hex(pc));
    return false;
}

// Every exception the guest raises is recorded as a fault; intno is Unicorn's exception number.
void on_interrupt(uc_engine* uc, uint32_t intno, void* user) {
    uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    static_cast<Core*>(user)->fault("exception " + std::to_string(intno) + " taken at PC " + hex(pc));
}

}  // namespace

std::string RunResult::describe() const {
    std::string s;
    switch (end) {
        case End::ReachedUntil: s = "reached the stop address"; break;
        case End::StoppedByBench: s = "stopped by the bench"; break;
        case End::OutOfBudget: s = "ran out of instruction budget or time"; break;
        case End::Fault: s = "fault"; break;
    }
    s += " at PC " + hex(pc);
    if (err != UC_ERR_OK) s += std::string(", emulator: ") + uc_strerror(err);
    for (const auto& f : faults) s += "\n  " + f;
    return s;
}

Core::Core() {
    check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "uc_open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_A7), "set CPU model Cortex-A7");
    check(uc_mem_map(uc_, kStackBase, kStackTop - kStackBase, UC_PROT_READ | UC_PROT_WRITE),
          "map DDR below the stack top");
    // Return pad: executable so that the stop address can be reached; it
    // holds permanently undefined instructions in case anything runs past it.
    check(uc_mem_map(uc_, kReturnPad, 0x1000, UC_PROT_READ | UC_PROT_EXEC), "map return pad");
    std::vector<uint8_t> udf(0x1000);
    for (size_t i = 0; i < udf.size(); i += 4) {
        udf[i] = 0xF0; udf[i + 1] = 0x00; udf[i + 2] = 0xF0; udf[i + 3] = 0xE7;  // udf / udf
    }
    uc_mem_write(uc_, kReturnPad, udf.data(), udf.size());

    // One handle serves both hooks because they stay for the engine's lifetime. A begin of 1 above
    // an end of 0 makes each hook cover all addresses.
    uc_hook h;
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_invalid_mem), this, 1, 0),
          "hook invalid memory");
    check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0),
          "hook exceptions");
    fpu_reset_state();
}

Core::~Core() {
    if (uc_) uc_close(uc_);
}

void Core::map_code(const std::vector<uint8_t>& bytes, uint32_t at) {
    // Unicorn maps whole 4 KiB pages, so the size rounds up: 0x1234 bytes maps 0x2000. A mapping
    // that overlaps an existing one fails and throws.
    uint32_t size = (static_cast<uint32_t>(bytes.size()) + 0xFFF) & ~0xFFFu;
    check(uc_mem_map(uc_, at, size, UC_PROT_READ | UC_PROT_EXEC), "map image");
    check(uc_mem_write(uc_, at, bytes.data(), bytes.size()), "write image");
}

uint32_t Core::reg(int id) const {
    // A register id that this unicorn refuses must not read as 0.
    uint32_t v = 0;
    check(uc_reg_read(uc_, id, &v), "read register");
    return v;
}

void Core::set_reg(int id, uint32_t v) { check(uc_reg_write(uc_, id, &v), "write register"); }

// Unicorn swaps the register banks when CPSR.M is written. Afterwards the whole original CPSR,
// flags and T bit included, is written back.
uint32_t Core::banked(uint32_t mode, int id) {
    uint32_t cpsr = reg(UC_ARM_REG_CPSR);
    set_reg(UC_ARM_REG_CPSR, (cpsr & ~0x1Fu) | mode);
    uint32_t v = reg(id);
    set_reg(UC_ARM_REG_CPSR, cpsr);
    return v;
}

void Core::set_banked(uint32_t mode, int id, uint32_t v) {
    uint32_t cpsr = reg(UC_ARM_REG_CPSR);
    set_reg(UC_ARM_REG_CPSR, (cpsr & ~0x1Fu) | mode);
    set_reg(id, v);
    set_reg(UC_ARM_REG_CPSR, cpsr);
}

namespace {

// CPACR is p15, opc1 0, c1, c0, opc2 2. It is reached through the
// coprocessor-register interface, which unicorn 2.0 and 2.1 both accept
// (2.1 refuses the old fixed register id for it).
uc_arm_cp_reg cpacr_register(uint32_t value) {
    uc_arm_cp_reg r{};
    r.cp = 15;
    r.crn = 1;
    r.crm = 0;
    r.opc1 = 0;
    r.opc2 = 2;
    r.val = value;
    return r;
}

}  // namespace

uint32_t Core::cpacr() const {
    uc_arm_cp_reg r = cpacr_register(0);
    check(uc_reg_read(uc_, UC_ARM_REG_CP_REG, &r), "read CPACR");
    return static_cast<uint32_t>(r.val);
}

void Core::fpu_reset_state() {
    // Unicorn gates VFP/NEON on FPEXC.EN only (CPACR reads back 0 whatever
    // is written, by the guest or the bench), but both are put to their
    // reset value.
    set_reg(UC_ARM_REG_FPEXC, 0);
    uc_arm_cp_reg r = cpacr_register(0);
    check(uc_reg_write(uc_, UC_ARM_REG_CP_REG, &r), "write CPACR");
}

// Faults accumulate until the next run() clears them.
void Core::fault(const std::string& what) {
    faults_.push_back(what);
    uc_emu_stop(uc_);
}

// The flag is what lets run() tell a bench stop from a budget or timeout end, since neither leaves
// a Unicorn error.
void Core::request_stop() {
    stop_requested_ = true;
    uc_emu_stop(uc_);
}

// Unicorn takes the timeout in microseconds, hence the factor 1000; a budget of 0 means no
// instruction limit.
RunResult Core::run(uint32_t begin, uint32_t until, uint64_t budget, uint64_t timeout_ms) {
    faults_.clear();
    stop_requested_ = false;
    RunResult r;
    r.err = uc_emu_start(uc_, begin, until, timeout_ms * 1000, budget);
    r.pc = reg(UC_ARM_REG_PC);
    r.faults = faults_;
    // A fault wins even if PC also reached until. The stop address is compared with its Thumb bit
    // cleared, e.g. until 0x7FFF0001 matches PC 0x7FFF0000. Every other ending is reported as
    // OutOfBudget.
    if (r.err != UC_ERR_OK || !faults_.empty())
        r.end = RunResult::End::Fault;
    else if (stop_requested_)
        r.end = RunResult::End::StoppedByBench;
    else if (until != 0 && r.pc == (until & ~1u))
        r.end = RunResult::End::ReachedUntil;
    else
        r.end = RunResult::End::OutOfBudget;
    return r;
}

}  // namespace bench
