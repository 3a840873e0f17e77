#include "run_clock.h"

#include <ctime>

namespace {

uint64_t wall_clock_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

} // namespace

RunClock::RunClock() : start_us_(wall_clock_us()) {}

uint64_t RunClock::now_us() const
{
    return at(wall_clock_us());
}

uint64_t RunClock::at(std::optional<uint64_t> stamp_us) const
{
    if (!stamp_us)
        return now_us();
    // QEMU's first lines can carry a stamp a hair before ours.
    return *stamp_us > start_us_ ? *stamp_us - start_us_ : 0;
}
