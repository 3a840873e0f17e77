// Where the waveform may go. The VCD file is opened for writing, which
// empties it, before QEMU reads the image: naming the image (by any
// spelling, or through a link) would destroy it.
#pragma once

#include <string>

// Why the waveform cannot be written to vcd while image is booted, as a
// sentence that names it; empty when nothing stands in the way that can be
// seen without opening it.
std::string vcd_problem(const std::string &vcd, const std::string &image);
