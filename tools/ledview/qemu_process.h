// Launching QEMU and making sure it is gone afterwards.
//
// The child runs in a process group of its own (a Ctrl-C at the terminal
// reaches the viewer, which then ends QEMU in order) and asks the kernel to
// SIGKILL it if the viewer dies, by a crash or SIGKILL included. A guard
// process (group_guard.h) ends the whole group in that case too, for what
// the child started in it. stop() and the destructor end the whole group
// and reap the child.
#pragma once

#include <chrono>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "group_guard.h"

// The log pipe's capacity. QEMU blocks, guest and all, once the pipe is
// full, so this bounds how long the viewer may be stopped (Ctrl-Z) or held
// up by a slow reader of its output before QEMU's time goes astray: at the
// default pace QEMU logs about 185 bytes a second, so 1 MiB lasts about
// 95 minutes (at 1000 MIPS, 128 times as much, about 45 s). 1 MiB is the
// most that Linux lets a user without privilege ask for by default
// (/proc/sys/fs/pipe-max-size).
constexpr int kLogPipeBytes = 1 << 20;

// The wait status of a child that has ended in a way nobody can tell: it
// was reaped elsewhere (with SIGCHLD ignored the kernel does so itself).
// No status waitpid() gives has this value; it reads neither as an exit
// nor as a death by signal.
constexpr int kWaitStatusUnknown = -1;

class QemuProcess {
public:
    // Starts program with args. stdin is /dev/null; stdout, where QEMU
    // writes its log (-D /dev/stdout), is the pipe at log_fd(), of
    // kLogPipeBytes where the system allows it (else of its default);
    // stderr, where QEMU (or a wrapper) writes its own messages, the pipe at
    // message_fd(). The program gets no other descriptor. Throws
    // std::runtime_error, saying whether the viewer's own set-up failed or
    // the program could not be run.
    QemuProcess(const std::string &program, const std::vector<std::string> &args);
    ~QemuProcess();

    QemuProcess(const QemuProcess &) = delete;
    QemuProcess &operator=(const QemuProcess &) = delete;

    int log_fd() const { return log_fd_; }
    int message_fd() const { return message_fd_; }
    pid_t pid() const { return pid_; }

    // Waits up to timeout (zero: just looks) for the child to end by
    // itself; its wait status (or kWaitStatusUnknown) if it did.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    // SIGTERM to the group, SIGKILL after a short grace, then reaps the
    // child. Whatever is left in the log and the messages is read and
    // dropped meanwhile.
    // Returns its wait status (or kWaitStatusUnknown). Safe to call again.
    int stop();

private:
    std::optional<int> wait_for_end(std::chrono::milliseconds timeout, bool drop_output);
    static void drop_output_for(pollfd (&pipes)[2], std::chrono::milliseconds timeout);
    void close_pipes();

    pid_t pid_ = -1;
    int log_fd_ = -1;
    int message_fd_ = -1;
    std::optional<int> status_;
    bool stopped_ = false;
    std::optional<GroupGuard> guard_;
};

// "exit status 1", "killed by signal 9 (Killed)" or "exit status unknown".
std::string describe_wait_status(int status);
