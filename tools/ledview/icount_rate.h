// Guest speed. QEMU's -icount shift=N makes every guest instruction take
// 2^N ns of virtual time, and align=on keeps virtual time in step with the
// host clock, so the guest runs at 1000 / 2^N million instructions a second.
// Without -icount the guest runs as fast as the host can translate it.
#pragma once

#include <optional>
#include <string>

constexpr int kMinShift = 0;   // 1000 MIPS
constexpr int kMaxShift = 10;  // about 1 MIPS, the slowest QEMU 7.2 accepts

// 7.8 MIPS: a half-cycle of the blink (500 x 2047 busy passes) lasts
// about 1.3 s, slow enough to watch.
constexpr int kDefaultShift = 7;

double mips_of_shift(int shift);

// The shift whose rate is nearest to mips (on a log scale), clamped to the
// range QEMU offers (any tiny rate gives the slowest, any huge one the
// fastest); nullopt for 0, which means "no icount, flat out".
// mips must be finite and not negative.
std::optional<int> shift_for_mips(double mips);

// "7.812 MIPS" or "flat out".
std::string describe_rate(std::optional<int> shift);

// The rates on offer, for --help: "1000, 500, 250, ..., 0.9766".
std::string offered_rates();
