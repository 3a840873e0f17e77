// What QEMU's board model needs of the file it boots: a 32-bit
// little-endian ARM executable with something to load. Checked before
// QEMU starts, since QEMU given anything else either fails without saying
// why or boots into nothing and faults far from the cause.
#pragma once

#include <string>

// Why path cannot be booted, as a sentence that names it ("x.elf is not an
// ELF file"); empty when it can.
std::string image_problem(const std::string &path);
