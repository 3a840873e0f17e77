// Shedding inherited descriptors in a freshly forked process.
#pragma once

#include <initializer_list>

// Closes every descriptor above 2 except those in keep (which may hold any
// numbers). Async-signal-safe, for use between fork and exec.
void close_above_stderr_except(std::initializer_list<int> keep);
