/*
 * Checks the reasons to fail in a fixed order and returns the first that applies. An outside
 * failure therefore hides any pin problem, and a broken pattern hides missing set-up. Only a run
 * that passes every check is ok.
 */
#include "verdict.h"

namespace {

const char *how_far(Progress p)
{
    switch (p) {
    case Progress::Nothing: return "no blink seen: no pin change";
    case Progress::SetUp: return "no blink seen: pins set up, never switched";
    case Progress::Off: return "no blink seen: switched to off, never on";
    // judge_run calls how_far only when progress is not Blinking, so this empty text is never
    // returned.
    case Progress::Blinking: break;
    }
    return "";
}

} // namespace

Verdict judge_run(const PinTracker &pins, const std::string &set_up_missing,
                  std::optional<int> cycles_wanted, const std::string &failure)
{
    if (!failure.empty())
        return {failure, false};
    if (!pins.followed())
        return {"pattern broken: " + pins.problem(), false};
    if (pins.progress() != Progress::Blinking)
        return {how_far(pins.progress()), false};
    if (!set_up_missing.empty())
        return {"set-up incomplete at the first blink: " + set_up_missing, false};
    if (cycles_wanted && pins.cycles_done() < *cycles_wanted)
        return {"pattern followed, but only " + std::to_string(pins.cycles_done()) + " of " +
                    std::to_string(*cycles_wanted) + " cycles",
                false};
    return {"pattern followed", true};
}
