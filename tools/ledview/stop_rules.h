// When a run ends by itself: after the blink cycles asked for, when the
// time asked for is up, or when the pins have stood still too long. Every
// time is on the run's clock (run_clock.h), so a change is judged by when
// QEMU made it, and "stood still" means that QEMU produced no change, not
// that the viewer had not yet read one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// A healthy guest switches its pins every 11 s even at the slowest rate on
// offer; a minute without a change means it has hung.
constexpr uint64_t kStallLimitUs = 60 * 1000000ull;

struct StopLimits {
    std::optional<int> cycles;      // stop once this many blink cycles are done
    std::optional<double> seconds;  // stop at this time
};

struct Stop {
    std::string reason;   // "3 cycles done", "time up", "pins stuck"
    uint64_t at_us = 0;   // when the run ended
    std::string failure;  // non-empty when the stop itself is a failure
    // The change that ended the run still belongs to it (it closes the last
    // cycle asked for): it is counted, though not shown.
    bool change_counts = false;
};

class StopRules {
public:
    explicit StopRules(StopLimits limits) : limits_(limits) {}

    // A pin change that QEMU made at us, in blink cycle `cycle`. nullopt:
    // show it and go on.
    std::optional<Stop> on_change(uint64_t us, int cycle);

    // All that QEMU has written so far has been read, and it is now_us.
    std::optional<Stop> on_idle(uint64_t now_us) const;

    // How long to wait for QEMU's next line before on_idle is due again.
    std::chrono::milliseconds wait_from(uint64_t now_us) const;

private:
    bool past_deadline(uint64_t us) const;
    uint64_t deadline_us() const;

    StopLimits limits_;
    uint64_t last_change_us_ = 0;
};
