// SIGINT, SIGTERM and SIGHUP ask the viewer to stop: the handler only
// notes the signal, and the run loop, which never waits longer than a
// fraction of a second, then ends QEMU and prints the summary. One the
// viewer was started with ignored stays ignored.
//
// Output still waiting for its reader then gets kStopGrace to drain: from
// the first stop signal on, a timer interrupts any blocked call every
// tenth of a second, so that a write to a reader that takes nothing (a
// pager, `| sleep 25`) can give up in time.
#pragma once

#include <chrono>

constexpr std::chrono::milliseconds kStopGrace{2000};

void install_stop_signals();

// The first stop signal received, or 0.
int stop_signal();

// True once kStopGrace has passed since the first stop signal.
bool stop_grace_over();

// Waits up to limit for a stop signal; the signal, or 0. A terminal that
// hangs up fails every write with EIO a moment before the kernel sends
// its SIGHUP.
int await_stop_signal(std::chrono::milliseconds limit);
