// A guard that ends QEMU's process group if the viewer dies without doing
// so itself: by SIGKILL, a crash, or any signal it does not handle.
//
// The kernel's parent-death signal reaches QEMU only when QEMU is the
// viewer's own child; a wrapper given as --qemu that runs QEMU as its
// child would leave that QEMU running. The guard is a small process
// forked by the viewer that waits on a pipe whose only write end the
// viewer holds (close-on-exec, so QEMU never gets it). Reading end of file
// there means the viewer is gone, however it ended: the guard then
// SIGKILLs the whole group. It runs in a process group of its own, so
// that a signal to the viewer's job (Ctrl-C, kill -9 %1) leaves it on
// watch.
//
// Its limits: a process that leaves QEMU's process group (setsid, say) is
// beyond its reach, and a guard killed by its own pid guards nothing.
#pragma once

#include <sys/types.h>

class GroupGuard {
public:
    // Starts the guard for process group group. Throws std::runtime_error
    // if it cannot be started.
    explicit GroupGuard(pid_t group);
    ~GroupGuard();

    GroupGuard(const GroupGuard &) = delete;
    GroupGuard &operator=(const GroupGuard &) = delete;

    // The group has been ended in order: ends the guard without it acting,
    // and reaps it. Safe to call again.
    void dismiss();

private:
    pid_t pid_ = -1;
    int hold_fd_ = -1;  // the write end; closing it is the alarm
};
