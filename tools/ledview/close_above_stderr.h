// Shedding inherited descriptors in a freshly forked process.
#pragma once

// Closes every descriptor above 2 except keep (which may be any number).
// Async-signal-safe, for use between fork and exec.
void close_above_stderr_except(int keep);
