#include "run_clock.h"

#include <algorithm>
#include <ctime>

namespace {

uint64_t micros(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

} // namespace

ClockReading read_host_clocks()
{
    return {micros(CLOCK_REALTIME), micros(CLOCK_MONOTONIC)};
}

RunClock::RunClock(std::function<ClockReading()> read)
    : read_(std::move(read)), start_mono_us_(read_().mono_us)
{
}

uint64_t RunClock::now_us() const
{
    uint64_t mono = read_().mono_us;
    return mono > start_mono_us_ ? mono - start_mono_us_ : 0;
}

uint64_t RunClock::at(std::optional<uint64_t> stamp_us)
{
    ClockReading now = read_();
    uint64_t now_run = now.mono_us > start_mono_us_ ? now.mono_us - start_mono_us_ : 0;
    uint64_t t = now_run;
    if (stamp_us) {
        // Where the stamp lies on the monotonic clock, in signed arithmetic:
        // a stamp from before the run (QEMU's first lines can carry one a
        // hair before the start) or from a wall clock set far back comes
        // out negative.
        int64_t made = static_cast<int64_t>(*stamp_us) - static_cast<int64_t>(now.wall_us) +
                       static_cast<int64_t>(now.mono_us) - static_cast<int64_t>(start_mono_us_);
        t = made < static_cast<int64_t>(last_us_) ? last_us_
            : static_cast<uint64_t>(made) > now_run ? now_run
                                                    : static_cast<uint64_t>(made);
    }
    last_us_ = std::max(last_us_, t);
    return last_us_;
}
