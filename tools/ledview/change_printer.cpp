/*
 * Turns pin changes and the end-of-run summary into text lines and passes each to the OutputFile,
 * returning whether it was written; pin levels get ANSI escapes only when colour_ is set.
 */
#include "change_printer.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
const char *const kReset = "\033[0m";
const char *const kDim = "\033[2m";
const char *const kRed = "\033[1;31m";
const char *const kGreen = "\033[1;32m";

template <class... Args>
std::string format(const char *fmt, Args... args)
{
    // Measuring first with a null buffer gives the length without the terminating NUL, so the
    // buffer holds n + 1 and the string keeps n.
    int n = std::snprintf(nullptr, 0, fmt, args...);
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), fmt, args...);
    return std::string(buf.data(), static_cast<size_t>(n));
}
} // namespace

bool colour_wanted(int fd)
{
    const char *no_color = std::getenv("NO_COLOR");
    return isatty(fd) != 0 && (no_color == nullptr || *no_color == '\0');
}

std::string ChangePrinter::level(const char *pin, bool high, const char *colour) const
{
    // The trailing space makes "low " as wide as "high", which keeps the columns aligned.
    std::string text = std::string(pin) + (high ? " high" : " low ");
    if (!colour_)
        return text;
    return std::string(high ? colour : kDim) + text + kReset;
}

bool ChangePrinter::change(double seconds, const PinChange &c)
{
    return out_.write(format("%8.3f s  %s  %s  %-9s  cycle %d%s\n", seconds,
                             level("red", c.red, kRed).c_str(), level("green", c.green, kGreen).c_str(),
                             pattern_name(c.pattern), c.cycle, c.expected ? "" : "  (out of sequence)"));
}

bool ChangePrinter::summary(const RunSummary &s)
{
    // Plurals follow the count: 1 cycle, 3 cycles.
    return out_.write(format("ledview: stopped (%s) after %.3f s: %d cycle%s, %d pin change%s, %s\n",
                             s.stop_reason.c_str(), s.seconds, s.cycles, s.cycles == 1 ? "" : "s",
                             s.changes, s.changes == 1 ? "" : "s", s.verdict.c_str()));
}
