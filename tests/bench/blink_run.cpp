/*
 * Produces the shared BlinkRun on first use. It runs the image from reset with GPIO4 DR and GDIR
 * preset, splits the trace and the stack use at the first led_off, and stops at the led_off with
 * entry number kCyclesRun + 1.
 */
#include "blink_run.h"

namespace bench {

const BlinkRun& blink_run() {
    // A function-local static is initialised only once, so every test gets the same result.
    static const BlinkRun run = [] {
        BlinkRun out;
        Bench b;
        b.regs.preset(reg::GPIO4_DR, kDrAtReset);
        b.regs.preset(reg::GPIO4_GDIR, kGdirAtReset);
        int offs = 0;
        b.hooks.on_call([&](const Call& c) {
            if (c.fn != "led_off") return;
            // At the first led_off the set-up figures are taken and the stack marks are reset, so
            // loop_stack covers only the loop.
            if (++offs == 1) {
                out.setup_end = b.regs.trace().size();
                out.setup_stack = b.stack.high_water();
                b.stack.reset_marks();
            }
            // With kCyclesRun 3, the stop comes at the fourth led_off, after three whole cycles.
            if (offs == kCyclesRun + 1) b.core.request_stop();
        });
        out.result = run_from_reset(b, Handover{});
        out.trace = b.regs.trace();
        out.calls = b.hooks.calls();
        out.loop_stack = b.stack.high_water();
        out.fpexc = b.core.fpexc();
        return out;
    }();
    return run;
}

}  // namespace bench
