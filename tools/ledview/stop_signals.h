// SIGINT, SIGTERM and SIGHUP ask the viewer to stop: the handler only
// notes the signal, and the run loop, which never waits longer than a
// fraction of a second, then ends QEMU and prints the summary. One the
// viewer was started with ignored stays ignored.
#pragma once

void install_stop_signals();

// The first stop signal received, or 0.
int stop_signal();
