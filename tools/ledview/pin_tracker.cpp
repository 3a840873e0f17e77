/*
 * Turns each value written to GPIO4's DR into pin levels and checks every change of levels against
 * the blink sequence. The tracker keeps the current pattern, the cycle number, whether on has been
 * reached and the first departure; on_dr_write is the only method that changes them, and progress
 * and the accessors read them.
 */
#include "pin_tracker.h"

const char *pattern_name(Pattern p)
{
    switch (p) {
    case Pattern::BothLow: return "both low";
    case Pattern::Off: return "off";
    case Pattern::On: return "on";
    case Pattern::BothHigh: return "both high";
    }
    // Reached only for a value outside the enum.
    return "?";
}

Pattern pattern_of(bool red, bool green)
{
    if (red)
        return green ? Pattern::BothHigh : Pattern::Off;
    return green ? Pattern::On : Pattern::BothLow;
}

// What must come after `from` in cycle `cycle` (0 = still in set-up).
static Pattern next_in_sequence(std::optional<Pattern> from, int cycle)
{
    if (!from)
        return Pattern::BothLow;  // set-up drives both pins low
    switch (*from) {
    case Pattern::BothLow: return cycle == 0 ? Pattern::Off : Pattern::On;
    case Pattern::Off: return Pattern::BothLow;
    case Pattern::On: return Pattern::BothHigh;
    case Pattern::BothHigh: return Pattern::Off;
    }
    return Pattern::BothLow;
}

std::optional<PinChange> PinTracker::on_dr_write(uint32_t value)
{
    PinChange change;
    change.red = (value & kRedBit) != 0;
    change.green = (value & kGreenBit) != 0;
    change.pattern = pattern_of(change.red, change.green);
    if (current_ && *current_ == change.pattern)
        return std::nullopt;

    bool red_was_high = current_ && (*current_ == Pattern::Off || *current_ == Pattern::BothHigh);
    // Taken before the cycle count moves, so in set-up BothLow then Off is expected, using cycle
    // 0.
    Pattern wanted = next_in_sequence(current_, cycle_);
    // The very first write never starts a cycle. Writes 0x00, 0x40, 0x00, 0x80, 0xC0 give cycles
    // 0, 1, 1, 1, 2: red rises at 0x40 and again at 0xC0.
    if (current_ && change.red && !red_was_high)
        ++cycle_;

    change.cycle = cycle_;
    change.expected = change.pattern == wanted;
    // Only the first departure is kept; later ones still mark their change unexpected.
    if (!change.expected && problem_.empty())
        problem_ = "cycle " + std::to_string(cycle_) + ": " + pattern_name(change.pattern) +
                   (current_ ? std::string(" after ") + pattern_name(*current_) : std::string(" first")) +
                   ", expected " + pattern_name(wanted);
    // On during set-up does not count as blinking.
    if (change.pattern == Pattern::On && cycle_ >= 1)
        seen_on_ = true;
    current_ = change.pattern;
    return change;
}

Progress PinTracker::progress() const
{
    if (!current_)
        return Progress::Nothing;
    if (cycle_ == 0)
        return Progress::SetUp;
    return seen_on_ ? Progress::Blinking : Progress::Off;
}
