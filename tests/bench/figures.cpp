// blink_figures: the image's figures, printed for people (not a test).
//
//   blink_figures build/blink.elf
//
// Image size, stack high-water, guest instructions per half-cycle and per
// blink cycle (counted by the emulator), and host time per emulated cycle.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "insn_counter.h"
#include "runner.h"

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

// Instruction count at the first DR store of every led_off and led_on.
struct SwitchMarks {
    std::vector<uint64_t> off, on;  // count at each first store
};

constexpr int kCycles = 4;

int figures(const std::string& elf) {
    // Run 1: every instruction counted.
    Bench b(elf);
    InsnCounter counter(b.core, b.image.segment().vaddr,
                        b.image.segment().vaddr + static_cast<uint32_t>(b.image.segment().bytes.size()));
    SwitchMarks marks;
    const char* pending = nullptr;
    b.hooks.on_call([&](const Call& c) {
        if (c.fn == "led_off" || c.fn == "led_on") pending = c.fn == "led_off" ? "off" : "on";
        if (c.fn == "led_off" && marks.off.size() == kCycles + 1) b.core.request_stop();
    });
    b.regs.on_write([&](RegisterModel&, const Access& a) {
        if (!pending || a.addr != reg::GPIO4_DR) return;
        (pending[1] == 'f' ? marks.off : marks.on).push_back(counter.count());
        pending = nullptr;
    });
    RunResult r = run_from_reset(b, Handover{});
    if (r.end != RunResult::End::StoppedByBench || marks.off.size() < 3 || marks.on.size() < 2) {
        std::fprintf(stderr, "blink_figures: the image did not run %d blink cycles: %s\n", kCycles,
                     r.describe().c_str());
        return 1;
    }
    uint32_t stack = b.stack.high_water();
    // Steady state: the second and third cycles (the first led_off starts
    // from both pins low, every later one from the on pattern).
    uint64_t half_off = marks.on[1] - marks.off[1];
    uint64_t half_on = marks.off[2] - marks.on[1];
    uint64_t cycle = marks.off[2] - marks.off[1];
    uint64_t cycle2 = marks.off[3] - marks.off[2];

    // Run 2: the bench as the tests use it, timed per cycle.
    Bench t(elf);
    std::vector<Clock::time_point> starts;
    t.hooks.on_call([&](const Call& c) {
        if (c.fn != "led_off") return;
        starts.push_back(Clock::now());
        if (starts.size() == kCycles + 1) t.core.request_stop();
    });
    RunResult rt = run_from_reset(t, Handover{});
    if (rt.end != RunResult::End::StoppedByBench) {
        std::fprintf(stderr, "blink_figures: timed run failed: %s\n", rt.describe().c_str());
        return 1;
    }
    double per_cycle = std::chrono::duration<double>(starts.back() - starts[1]).count() / (kCycles - 1);

    std::printf("image:           %s\n", elf.c_str());
    std::printf("image size:      %zu bytes (one segment at 0x%08X)\n", b.image.segment().bytes.size(),
                b.image.segment().vaddr);
    std::printf("stack high-water: %u bytes below 0x%08X\n", stack, kStackTop);
    std::printf("instructions per half-cycle: %llu (off half), %llu (on half)\n",
                static_cast<unsigned long long>(half_off), static_cast<unsigned long long>(half_on));
    std::printf("instructions per blink cycle: %llu%s\n", static_cast<unsigned long long>(cycle),
                cycle == cycle2 ? " (every cycle alike)" : " (cycles differ!)");
    std::printf("host time per emulated blink cycle: %.3f s (%.1f M guest instructions/s, bench hooks on)\n",
                per_cycle, cycle / per_cycle / 1e6);
    std::printf("\nBlink period on the board:\n"
                "  period ~= instructions per cycle x CPI / f_clk = %llu x CPI / f_clk\n"
                "  CPI is not known: roughly 1-2 on a Cortex-A7 with caches and branch\n"
                "  prediction on, many times more with caches off (as a loader may leave them).\n",
                static_cast<unsigned long long>(cycle));
    for (double mhz : {396.0, 528.0, 792.0, 900.0})
        std::printf("  e.g. at %.0f MHz, CPI 1: %.3f s; CPI 2: %.3f s\n", mhz, cycle / (mhz * 1e6),
                    2 * cycle / (mhz * 1e6));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string elf = argc > 1 ? argv[1] : image_path();
    try {
        return figures(elf);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blink_figures: %s\n", e.what());
        return 1;
    }
}
