// The run's clock: microseconds since QEMU was started, on the host's
// monotonic clock, which no step of the wall clock moves (an NTP step, a
// change of date; time spent suspended does not count either). The stall
// rule and --seconds keep to it.
//
// A pin change is timed by QEMU's stamp on its log line: the wall-clock
// time at which QEMU made the line, however late the viewer gets to read it
// (behind a slow reader, or after Ctrl-Z). The stamp is brought onto the
// monotonic clock with the offset between the two clocks at the time of
// reading, which is exact unless the wall clock stepped between the making
// and the reading of the line. Such a line, or a stamp that makes no sense,
// is held between the time of the change before it and the time it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Both host clocks, read at one moment, in microseconds.
struct ClockReading {
    uint64_t wall_us;  // since the epoch (CLOCK_REALTIME), as QEMU stamps
    uint64_t mono_us;  // since some fixed point (CLOCK_MONOTONIC)
};

ClockReading read_host_clocks();

class RunClock {
public:
    // The run starts now. read: the clocks, the host's unless a test
    // stands in for them.
    explicit RunClock(std::function<ClockReading()> read = read_host_clocks);

    uint64_t now_us() const;

    // The time of a line with QEMU's stamp (microseconds since the epoch),
    // read just now: never before the time of the line timed before it,
    // never after now. A line without a stamp is timed now.
    uint64_t at(std::optional<uint64_t> stamp_us);

private:
    std::function<ClockReading()> read_;
    uint64_t start_mono_us_;
    uint64_t last_us_ = 0;
};
