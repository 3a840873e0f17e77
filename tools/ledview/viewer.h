// One run of the viewer: QEMU started, its log followed until a stop
// condition, QEMU ended, the summary printed.
#pragma once

#include <string>

#include "options.h"

// qemu_path: the QEMU executable, already located. Returns the exit status.
int run_viewer(const Options &options, const std::string &qemu_path);
