// One run of the whole image from reset through three blink cycles, shared
// by the loop and stack tests of a test process (it takes a few seconds).
#pragma once

#include <cstdint>
#include <vector>

#include "runner.h"

namespace bench {

// What the registers hold when the loader hands over, in this run.
constexpr uint32_t kDrAtReset = 0x5A5A5A5Au;    // red pin bit set, green clear
constexpr uint32_t kGdirAtReset = 0x00000001u;
constexpr int kCyclesRun = 3;

struct BlinkRun {
    RunResult result;
    Trace trace;                 // every register access
    std::vector<Call> calls;     // every function entry
    size_t setup_end = 0;        // register accesses before the first led_off
    uint32_t setup_stack = 0;    // stack bytes used before the first led_off
    uint32_t loop_stack = 0;     // stack bytes used from the first led_off on
    uint32_t fpexc = 0;          // FPEXC at the end
};

// Runs until the entry of led_off number kCyclesRun + 1.
const BlinkRun& blink_run();

}  // namespace bench
