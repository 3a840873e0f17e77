// Descriptors 0, 1 and 2 as every later step expects them: open.
//
// A caller may start the viewer with some of them closed (`ledview >&-`).
// The next file opened would then take that number: the waveform would
// receive the printed lines, or a pipe end land where QEMU's log must go.
#pragma once

// Opens /dev/null onto each of 0..2 that is closed. False if /dev/null
// cannot be opened.
bool open_missing_standard_descriptors();
