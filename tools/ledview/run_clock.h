// The run's clock: microseconds since QEMU was started, on the host's wall
// clock, which is the clock QEMU stamps its trace lines with. A pin change
// is timed by its stamp, the moment QEMU made it, however late the viewer
// gets to read it (behind a slow reader, or after Ctrl-Z).
#pragma once

#include <cstdint>
#include <optional>

class RunClock {
public:
    RunClock();  // the run starts now

    uint64_t now_us() const;

    // A stamp from QEMU's log, in microseconds since the epoch, on this
    // clock; a line without a stamp is timed when it is read.
    uint64_t at(std::optional<uint64_t> stamp_us) const;

private:
    uint64_t start_us_;
};
