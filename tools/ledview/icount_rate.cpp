#include "icount_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double mips_of_shift(int shift)
{
    return 1000.0 / std::ldexp(1.0, shift);
}

std::optional<int> shift_for_mips(double mips)
{
    if (mips == 0.0)
        return std::nullopt;
    // Clamped before rounding: for a tiny mips the quotient is infinite, and
    // lround of that is undefined (it gave 0, the fastest rate).
    double shift = std::clamp(std::log2(1000.0 / mips), double(kMinShift), double(kMaxShift));
    return static_cast<int>(std::lround(shift));
}

static std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

std::string describe_rate(std::optional<int> shift)
{
    if (!shift)
        return "flat out";
    return number(mips_of_shift(*shift)) + " MIPS";
}

std::string offered_rates()
{
    std::string out;
    for (int s = kMinShift; s <= kMaxShift; ++s)
        out += (s == kMinShift ? "" : ", ") + number(mips_of_shift(s));
    return out;
}
