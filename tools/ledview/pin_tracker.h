// The two LED pins of GPIO4, followed through the writes to its data
// register DR: red is bit 6, green is bit 7.
//
// Set-up leaves both pins low; then every blink cycle switches to the off
// pattern (red high, green low) and later to the on pattern (red low, green
// high). Each switch is two stores, red first, so the pins pass through a
// short state between the two patterns: both low on the way to on, both
// high on the way to off (but not in the first cycle, which starts from
// both low). A cycle starts when the red pin goes high.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr uint32_t kGpio4Dr = 0x020A8000;
constexpr uint32_t kRedBit = 1u << 6;
constexpr uint32_t kGreenBit = 1u << 7;

enum class Pattern { BothLow, Off, On, BothHigh };

// "both low", "off", "on", "both high".
const char *pattern_name(Pattern p);
Pattern pattern_of(bool red, bool green);

// How far a run got towards blinking.
enum class Progress {
    Nothing,   // no pin change seen
    SetUp,     // pins driven, no switch yet
    Off,       // switched to the off pattern, never to on
    Blinking,  // at least one full switch off, then on
};

struct PinChange {
    bool red = false;
    bool green = false;
    Pattern pattern = Pattern::BothLow;
    int cycle = 0;         // 0 during set-up, then 1, 2, ...
    bool expected = true;  // false if the pins left the blink sequence here
};

class PinTracker {
public:
    // Takes a value written to DR; a PinChange if the pins' levels changed
    // (the first write always counts, since the levels were unknown).
    std::optional<PinChange> on_dr_write(uint32_t value);

    // Blink cycles complete: a cycle ends when the next one starts.
    int cycles_done() const { return cycle_ > 1 ? cycle_ - 1 : 0; }
    Progress progress() const;
    bool followed() const { return problem_.empty(); }
    // The first departure from the sequence, e.g. "cycle 2: on after off".
    const std::string &problem() const { return problem_; }

private:
    std::optional<Pattern> current_;
    int cycle_ = 0;
    bool seen_on_ = false;  // the on pattern reached within a cycle
    std::string problem_;
};
