// The pin-change lines that the viewer prints, read back by the tests:
// "   1.283 s  red high  green low   off        cycle 1"
#pragma once

#include <string>
#include <vector>

struct ShownChange {
    double seconds;
    std::string pattern;  // "both low", "off", "on", "both high"
    int cycle;
};

// Every change line of out, in order; summary and other lines are skipped.
std::vector<ShownChange> shown_changes(const std::string &out);
