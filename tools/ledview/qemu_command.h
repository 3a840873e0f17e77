// The QEMU command line that boots the image on the i.MX6UL evaluation
// board model and logs, on its standard output, every device register
// write, accesses to devices the model leaves unimplemented (IOMUXC among
// them), exceptions and invalid accesses. Register reads are not logged: the
// viewer has no use for them, and they would double the log's volume. Its
// standard error is then left to QEMU's own messages, which are never the
// guest's doing.
#pragma once

#include <optional>
#include <string>
#include <vector>

// How often, in guest microseconds, a paced QEMU re-syncs guest time with
// the host clock (see qemu_command.cpp).
constexpr int kPaceTickUs = 10000;

// Arguments after the program name. shift: -icount shift (see
// icount_rate.h), or nullopt to run flat out.
std::vector<std::string> qemu_arguments(const std::string &elf, std::optional<int> shift);
