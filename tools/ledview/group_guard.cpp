#include "group_guard.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "close_above_stderr.h"

namespace {

// In the guard, after fork: only async-signal-safe calls.
[[noreturn]] void watch(pid_t group, int watch_fd, int hold_fd)
{
    // A group of its own: a signal to the viewer's job (kill -9 %1 in a
    // shell) must not take the guard with it. Nor a stray SIGTERM.
    setpgid(0, 0);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
        signal(sig, SIG_IGN);
    prctl(PR_SET_NAME, "ledview-guard");
    close(hold_fd);  // else the guard would keep its own alarm from going off
    // Whatever else the viewer had open is of no use here; held on to (the
    // log pipe, the caller's pipes) it could only delay someone's end of
    // file.
    close_above_stderr_except({watch_fd});

    char byte;
    ssize_t n;
    do {
        n = read(watch_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // Nothing is ever written: any return is the viewer gone.
    kill(-group, SIGKILL);
    _exit(0);
}

} // namespace

GroupGuard::GroupGuard(pid_t group)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    pid_ = fork();
    if (pid_ == 0)
        watch(group, fds[0], fds[1]);
    int fork_errno = errno;
    close(fds[0]);
    if (pid_ < 0) {
        close(fds[1]);
        throw std::runtime_error(std::string("cannot start the guard process: ") + std::strerror(fork_errno));
    }
    setpgid(pid_, pid_);  // also here, so the group exists whoever runs first
    hold_fd_ = fds[1];
}

GroupGuard::~GroupGuard()
{
    dismiss();
}

void GroupGuard::dismiss()
{
    if (pid_ <= 0)
        return;
    // Killed before the write end closes, the guard cannot read end of
    // file and so never acts.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(hold_fd_);
    pid_ = -1;
    hold_fd_ = -1;
}
