// Where the waveform may go. Once QEMU has started, the VCD file is
// emptied and written: naming the image or the QEMU program (by any
// spelling, or through a link) would destroy it, and naming what standard
// output or error already writes to would mix the waveform with the lines.
#pragma once

#include <string>

// Why the waveform cannot be written to vcd while qemu (the program as
// located) boots image, as a sentence that names it; empty when nothing
// stands in the way that can be seen without opening it.
std::string vcd_problem(const std::string &vcd, const std::string &image, const std::string &qemu);
