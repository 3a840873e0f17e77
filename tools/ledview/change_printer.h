// The viewer's output: one line per pin change and a summary at the end.
// On a terminal the pin levels are coloured (a high red pin bold red, a
// high green pin bold green, low pins dim), unless NO_COLOR asks for none;
// otherwise the text is plain.
#pragma once

#include <string>

#include "output_file.h"
#include "pin_tracker.h"

struct RunSummary {
    std::string stop_reason;  // "3 cycles done", "interrupted", "fault", ...
    double seconds = 0;
    int cycles = 0;           // complete blink cycles seen
    int changes = 0;
    std::string verdict;      // "pattern followed" or what went wrong
};

// Colour for output to fd: a terminal, and NO_COLOR not set to anything
// (https://no-color.org: set but empty, it asks for nothing).
bool colour_wanted(int fd);

class ChangePrinter {
public:
    ChangePrinter(OutputFile &out, bool colour) : out_(out), colour_(colour) {}

    // Each returns false if the line could not be written (out.problem()).
    // "   1.283 s  red high  green low   off        cycle 1"
    bool change(double seconds, const PinChange &c);
    // "ledview: stopped (3 cycles done) after 7.712 s: 3 cycles, 12 pin changes, pattern followed"
    bool summary(const RunSummary &s);

private:
    std::string level(const char *pin, bool high, const char *colour) const;

    OutputFile &out_;
    bool colour_;
};
