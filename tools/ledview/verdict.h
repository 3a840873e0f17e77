// The verdict on a run of the viewer: it passes only if the pins were set
// up (set_up_tracker.h) and then blinked (at least one full switch to off
// and back to on, and the cycles asked for), in the expected order, and
// nothing else failed. A run that saw nothing does not pass.
#pragma once

#include <optional>
#include <string>

#include "pin_tracker.h"

struct Verdict {
    std::string text;  // "pattern followed", or what went wrong
    bool ok = false;
};

// set_up_missing: what the set-up lacked at the first blink
// (SetUpTracker::missing()), or empty. failure: what ended the run badly
// apart from the pins (QEMU ended early, a guest fault, a write error), or
// empty.
Verdict judge_run(const PinTracker &pins, const std::string &set_up_missing,
                  std::optional<int> cycles_wanted, const std::string &failure);
