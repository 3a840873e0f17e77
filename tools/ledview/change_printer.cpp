#include "change_printer.h"

namespace {
const char *const kReset = "\033[0m";
const char *const kDim = "\033[2m";
const char *const kRed = "\033[1;31m";
const char *const kGreen = "\033[1;32m";
} // namespace

std::string ChangePrinter::level(const char *pin, bool high, const char *colour) const
{
    std::string text = std::string(pin) + (high ? " high" : " low ");
    if (!colour_)
        return text;
    return std::string(high ? colour : kDim) + text + kReset;
}

void ChangePrinter::change(double seconds, const PinChange &c)
{
    std::fprintf(out_, "%8.3f s  %s  %s  %-9s  cycle %d%s\n", seconds,
                 level("red", c.red, kRed).c_str(), level("green", c.green, kGreen).c_str(),
                 pattern_name(c.pattern), c.cycle, c.expected ? "" : "  (out of sequence)");
    std::fflush(out_);
}

void ChangePrinter::summary(const RunSummary &s)
{
    std::fprintf(out_, "ledview: stopped (%s) after %.3f s: %d cycle%s, %d pin change%s, %s\n",
                 s.stop_reason.c_str(), s.seconds, s.cycles, s.cycles == 1 ? "" : "s",
                 s.changes, s.changes == 1 ? "" : "s", s.verdict.c_str());
    std::fflush(out_);
}
