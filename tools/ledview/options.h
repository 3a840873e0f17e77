// The viewer's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The ranges the numeric options accept: far beyond any run one would
// watch, and --cycles fits an int with room to spare.
constexpr double kMinSeconds = 0.001;
constexpr double kMaxSeconds = 1e9;  // about 31 years
constexpr int kMaxCycles = 1000000000;

struct Options {
    std::string elf = "build/blink.elf";
    std::string qemu = "qemu-system-arm";
    std::optional<int> shift;        // icount shift; nullopt = flat out
    std::optional<int> cycles;       // stop after this many blink cycles
    std::optional<double> seconds;   // stop after this long
    std::string vcd;                 // waveform file, empty for none
    bool help = false;
};

// Throws std::invalid_argument with a message fit for the user.
Options parse_options(const std::vector<std::string> &args);

std::string usage_text();
