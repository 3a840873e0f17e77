#include "stop_rules.h"

#include <algorithm>

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(200);
}

// Compared as doubles: a long --seconds must not overflow a clock type.
bool StopRules::past_deadline(uint64_t us) const
{
    return limits_.seconds && static_cast<double>(us) >= *limits_.seconds * 1e6;
}

// Only where the deadline is known to lie below some uint64_t time.
uint64_t StopRules::deadline_us() const
{
    return static_cast<uint64_t>(*limits_.seconds * 1e6);
}

std::optional<Stop> StopRules::on_change(uint64_t us, int cycle)
{
    if (past_deadline(us))
        return Stop{"time up", deadline_us(), "", false};
    if (limits_.cycles && cycle > *limits_.cycles) {
        std::string done = std::to_string(*limits_.cycles) + (*limits_.cycles == 1 ? " cycle done" : " cycles done");
        return Stop{done, us, "", true};
    }
    last_change_us_ = std::max(last_change_us_, us);
    return std::nullopt;
}

std::optional<Stop> StopRules::on_idle(uint64_t now_us) const
{
    // Whichever came first: the deadline, or a minute after the last change.
    uint64_t stall_at = last_change_us_ + kStallLimitUs;
    bool stalled = now_us >= stall_at;
    if (past_deadline(now_us) && (!stalled || deadline_us() <= stall_at))
        return Stop{"time up", deadline_us(), "", false};
    if (stalled)
        return Stop{"pins stuck", stall_at, "no pin change for 60 s", false};
    return std::nullopt;
}

std::chrono::milliseconds StopRules::wait_from(uint64_t now_us) const
{
    uint64_t next_us = last_change_us_ + kStallLimitUs;
    if (limits_.seconds && *limits_.seconds * 1e6 < static_cast<double>(next_us))
        next_us = deadline_us() + 1;
    if (next_us <= now_us)
        return std::chrono::milliseconds(0);
    auto until = std::chrono::milliseconds((next_us - now_us + 999) / 1000);
    return std::min(until, kPollStep);
}
