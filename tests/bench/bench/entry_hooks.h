// Hooks at function entries: every time the core executes the first
// instruction of a watched function the call is logged with its arguments,
// stack pointer and the position in the register trace. The stack pointer
// must be a multiple of 8 at every call (AAPCS); anything else is a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core.h"
#include "elf_image.h"
#include "register_model.h"

namespace bench {

struct Call {
    std::string fn;
    uint32_t pc = 0;          // address of the entry (bit 0 clear)
    uint32_t r[4] = {};       // r0..r3
    uint32_t stack[2] = {};   // the words at SP and SP+4 (5th and 6th argument)
    uint32_t sp = 0;
    uint32_t lr = 0;
    uint32_t cpsr = 0;
    size_t trace_pos = 0;     // register accesses made before this call
};

class EntryHooks {
public:
    EntryHooks(Core& core, const ElfImage& image, const RegisterModel& regs);
    EntryHooks(const EntryHooks&) = delete;
    EntryHooks& operator=(const EntryHooks&) = delete;

    // Watches the function named in the image (its address + 'offset', for
    // a copy of the image placed elsewhere), logged under 'label'.
    void watch(const std::string& fn, uint32_t offset = 0, std::string label = "");
    void watch_all_functions();  // the application's functions and main

    // Called after each logged call (e.g. to stop the run).
    void on_call(std::function<void(const Call&)> fn) { on_call_ = std::move(fn); }

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> calls_of(const std::string& fn) const;
    size_t count(const std::string& fn) const;
    void clear() { calls_.clear(); }

    static const std::vector<std::string>& application_functions();

private:
    struct Watch {
        EntryHooks* self;
        std::string label;
    };
    static void hit(uc_engine* uc, uint64_t addr, uint32_t size, void* user);

    Core& core_;
    const ElfImage& image_;
    const RegisterModel& regs_;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::vector<Call> calls_;
    std::function<void(const Call&)> on_call_;
};

}  // namespace bench
