/*
 * Prepares the core's registers and starts a run, either for one function call that ends at the
 * return pad or for the reset hand-over.
 */
#include "runner.h"

namespace bench {

RunResult call_function(Bench& b, const std::string& fn, const CallSetup& s) {
    Core& c = b.core;
    c.set_reg(UC_ARM_REG_CPSR, kSvc | 0xC0);
    // With two stack words and the default SP, the words go to SP-8 and SP-4, and SP-8 becomes the
    // call's SP.
    uint32_t sp = s.sp - 4 * static_cast<uint32_t>(s.stack_words.size());
    if (!s.stack_words.empty())
        uc_mem_write(c.uc(), sp, s.stack_words.data(), 4 * s.stack_words.size());
    c.set_reg(UC_ARM_REG_SP, sp);
    const int argregs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
    for (size_t i = 0; i < 4; ++i) c.set_reg(argregs[i], i < s.args.size() ? s.args[i] : 0);
    // r4 gets kCalleeSaved, r5 gets kCalleeSaved+1, and so on up to r11.
    for (int i = 0; i < 8; ++i) c.set_reg(UC_ARM_REG_R4 + i, kCalleeSaved + i);
    // Bit 0 set makes the return a Thumb-state branch to the pad, where the run stops.
    c.set_reg(UC_ARM_REG_LR, kReturnPad | 1u);
    uint32_t begin = b.image.address_of(fn);  // bit 0 set: starts in Thumb state
    return c.run(begin, kReturnPad, s.budget);
}

RunResult run_from_reset(Bench& b, const Handover& h) {
    // Clearing T makes the start address execute in ARM state, whatever the Handover says.
    b.core.set_reg(UC_ARM_REG_CPSR, h.cpsr & ~kCpsrT);
    return b.core.run(h.start, h.until, h.budget, h.timeout_ms);
}

}  // namespace bench
