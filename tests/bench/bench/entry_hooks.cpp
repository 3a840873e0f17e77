/*
 * Logs calls by hooking each watched function's first instruction. watch() creates a Watch holding
 * the label and a back pointer. hit() records registers, two stack words and the trace position
 * into calls_, checks SP alignment, then runs on_call.
 */
#include "entry_hooks.h"

namespace bench {

const std::vector<std::string>& EntryHooks::application_functions() {
    static const std::vector<std::string> names = {
        "IOMUXC_SetPinMux", "clk_enable", "led_init", "led_on",
        "led_off", "delay_short", "delay", "main"};
    return names;
}

EntryHooks::EntryHooks(Core& core, const ElfImage& image, const RegisterModel& regs)
    : core_(core), image_(image), regs_(regs) {}

void EntryHooks::watch(const std::string& fn, uint32_t offset, std::string label) {
    // Clearing bit 0 turns a Thumb symbol into the instruction address, and offset moves it onto a
    // copy, e.g. 0x87800101 with offset 0 hooks 0x87800100.
    uint32_t at = (image_.address_of(fn) & ~1u) + offset;
    // Each Watch is heap-held so that its address, passed to Unicorn as user data, stays valid as
    // watches_ grows.
    watches_.push_back(std::make_unique<Watch>(Watch{this, label.empty() ? fn : label}));
    uc_hook h;
    uc_err e = uc_hook_add(core_.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(hit),
                           watches_.back().get(), at, at);
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("hook ") + fn + ": " + uc_strerror(e));
}

void EntryHooks::watch_all_functions() {
    for (const auto& fn : application_functions()) watch(fn);
}

void EntryHooks::hit(uc_engine* uc, uint64_t addr, uint32_t, void* user) {
    auto* w = static_cast<Watch*>(user);
    EntryHooks& self = *w->self;
    Call c;
    c.fn = w->label;
    c.pc = static_cast<uint32_t>(addr);
    const int regs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
    for (int i = 0; i < 4; ++i) uc_reg_read(uc, regs[i], &c.r[i]);
    uc_reg_read(uc, UC_ARM_REG_SP, &c.sp);
    uc_reg_read(uc, UC_ARM_REG_LR, &c.lr);
    uc_reg_read(uc, UC_ARM_REG_CPSR, &c.cpsr);
    // The stack words are read only when both lie in the mapped DDR; otherwise stack stays zero.
    if (c.sp >= kStackBase && c.sp + 8 <= kStackTop) uc_mem_read(uc, c.sp, c.stack, sizeof c.stack);
    c.trace_pos = self.regs_.trace().size();
    self.calls_.push_back(c);
    // The call is logged before this check, so a misaligned entry still appears in calls_ and
    // still reaches on_call.
    if (c.sp % 8 != 0)
        self.core_.fault("SP " + hex(c.sp) + " is not a multiple of 8 on entry to " + c.fn);
    if (self.on_call_) self.on_call_(self.calls_.back());
}

std::vector<Call> EntryHooks::calls_of(const std::string& fn) const {
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.fn == fn) out.push_back(c);
    return out;
}

size_t EntryHooks::count(const std::string& fn) const {
    size_t n = 0;
    for (const auto& c : calls_) n += c.fn == fn;
    return n;
}

}  // namespace bench
