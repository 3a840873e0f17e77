// The QEMU command line that boots the image on the i.MX6UL evaluation
// board model and logs, on its standard output, every device register
// access, accesses to devices the model leaves unimplemented (IOMUXC among
// them), exceptions and invalid accesses. Its standard error is then left
// to QEMU's own messages, which are never the guest's doing.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Arguments after the program name. shift: -icount shift (see
// icount_rate.h), or nullopt to run flat out.
std::vector<std::string> qemu_arguments(const std::string &elf, std::optional<int> shift);
