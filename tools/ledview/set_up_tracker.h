// What the guest did to the board before the pins' first blink, from the
// register writes in QEMU's log: every clock gate on (CCGR0..CCGR6 written
// 0xFFFFFFFF), both LED pads routed to GPIO4 (mux mode 5, ALT5) and both
// pins made outputs (GDIR bits 6 and 7). Without all of it a real board
// shows nothing, though QEMU's GPIO model follows DR writes regardless.
//
// Registers are known by their physical address, as the trace lines give
// it: QEMU 7.2 names the unmodelled IOMUXC "iomuxc0", QEMU 10 "iomuxc".
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kCcgr0 = 0x020C4068;  // CCGR0..CCGR6, one word apart
constexpr int kClockGates = 7;
constexpr uint32_t kGpio4Gdir = 0x020A8004;
constexpr uint32_t kMuxNandData04 = 0x020E0190;  // red pad
constexpr uint32_t kMuxNandData05 = 0x020E0194;  // green pad

class SetUpTracker {
public:
    // A register write that QEMU logged; writes after the first blink are
    // too late and change nothing.
    void on_write(uint32_t addr, uint32_t value);

    // The pins have switched to off for the first time: the set-up had to
    // be complete by now. Later calls change nothing.
    void blink_started();

    // What was missing at the first blink, e.g. "CCGR2 not 0xFFFFFFFF, green
    // pin not an output (GDIR bit 7)"; empty if nothing was, or if there
    // has been no blink yet.
    const std::string &missing() const { return missing_; }

private:
    uint32_t gates_[kClockGates] = {};
    uint32_t mux_red_ = 0, mux_green_ = 0;
    uint32_t gdir_ = 0;
    bool blinked_ = false;
    std::string missing_;
};
