/*
 * Reads back the viewer's printed output line by line, keeps only pin-change lines carrying " s
 * red ", "green " and "cycle ", and turns each into seconds, trimmed pattern and cycle number.
 */
#include "viewer_lines.h"

#include <sstream>

std::vector<ShownChange> shown_changes(const std::string &out)
{
    std::vector<ShownChange> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t green = line.find("green ");
        size_t cycle = line.find("cycle ");
        if (line.find(" s  red ") == std::string::npos || green == std::string::npos ||
            cycle == std::string::npos)
            continue;
        // after "green high" or "green low", up to "cycle"
        std::string pattern = line.substr(green + 10, cycle - (green + 10));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        pattern.erase(0, pattern.find_first_not_of(' '));
        // stod skips the leading spaces and stops at " s", so "   1.283 s ..." gives 1.283, and
        // stoi after "cycle " gives 1.
        rows.push_back({std::stod(line), pattern, std::stoi(line.substr(cycle + 6))});
    }
    return rows;
}
