#include "qemu_process.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "close_above_stderr.h"

static_assert(!WIFEXITED(kWaitStatusUnknown) && !WIFSIGNALED(kWaitStatusUnknown) &&
                  !WIFSTOPPED(kWaitStatusUnknown),
              "kWaitStatusUnknown must not read as any real wait status");

namespace {

constexpr auto kGrace = std::chrono::milliseconds(2000);
constexpr auto kWaitStep = std::chrono::milliseconds(10);

[[noreturn]] void child_fail(int report_fd)
{
    int err = errno;
    ssize_t ignored = write(report_fd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

// A copy of fd on the lowest free number above 2, close-on-exec.
int above_stderr(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void run_child(pid_t parent, int log_write, int report, const char *program,
                            char *const argv[])
{
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        child_fail(report);
    if (getppid() != parent)  // the viewer died before the line above
        _exit(127);
    setpgid(0, 0);

    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        signal(sig, SIG_DFL);

    // What the child still needs goes above 2 first: then the dup2s onto
    // 0..2 cannot overwrite one another whatever numbers the pipe ends had,
    // and each of 0..2 gets a new descriptor, without close-on-exec.
    if ((report = above_stderr(report)) < 0)
        _exit(127);
    int log = above_stderr(log_write);
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (log < 0 || null_fd < 0 || (null_fd = above_stderr(null_fd)) < 0)
        child_fail(report);
    if (dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(log, 2) < 0)
        child_fail(report);
    // QEMU gets 0..2 and nothing else: not the viewer's files, nor what
    // the viewer's caller passed down. The report socket closes on exec.
    close_above_stderr_except(report);

    // Exec only once the viewer has its guard up: a wrapper could
    // otherwise start a QEMU of its own that nothing would end if the
    // viewer died in between.
    char go = 0;
    ssize_t n;
    do {
        n = read(report, &go, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1)  // the viewer is gone
        _exit(127);

    execv(program, argv);
    child_fail(report);
}

// waitpid() for pid; nullopt while it runs (with WNOHANG).
std::optional<int> reap(pid_t pid, int flags)
{
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, flags);
        if (r == pid)
            return status;
        if (r == 0)
            return std::nullopt;
        if (errno != EINTR)
            return kWaitStatusUnknown;  // ECHILD: reaped elsewhere
    }
}

} // namespace

QemuProcess::QemuProcess(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int log_pipe[2];
    // Both ways: the parent's go-ahead to exec; the child's errno if exec
    // fails, end of file once it succeeds.
    int report[2];
    if (pipe2(log_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    // Refused past the system's limits: the default pipe still works, it
    // only gives a stopped viewer less time.
    fcntl(log_pipe[0], F_SETPIPE_SZ, kLogPipeBytes);
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0) {
        close(log_pipe[0]);
        close(log_pipe[1]);
        throw std::runtime_error(std::string("cannot make a socket pair: ") + std::strerror(errno));
    }

    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0)
        run_child(parent, log_pipe[1], report[1], words[0].c_str(), argv.data());

    int fork_errno = errno;
    close(log_pipe[1]);
    close(report[1]);
    if (pid_ < 0) {
        close(log_pipe[0]);
        close(report[0]);
        throw std::runtime_error(std::string("cannot start ") + program + ": " + std::strerror(fork_errno));
    }
    setpgid(pid_, pid_);  // also here, so the group exists whoever runs first
    log_fd_ = log_pipe[0];

    try {
        guard_.emplace(pid_);
    } catch (const std::exception &) {
        close(report[0]);  // no go-ahead: the child gives up
        stop();
        close(log_fd_);
        log_fd_ = -1;
        throw;
    }
    char go = 1;
    ssize_t sent = send(report[0], &go, 1, MSG_NOSIGNAL);  // fails only if the child has failed
    (void)sent;

    int child_errno = 0;
    ssize_t n;
    do {
        n = read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        stop();
        close(log_fd_);
        log_fd_ = -1;
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(child_errno));
    }
}

QemuProcess::~QemuProcess()
{
    stop();
    if (log_fd_ >= 0)
        close(log_fd_);
}

std::optional<int> QemuProcess::wait_exit(std::chrono::milliseconds timeout)
{
    return wait_for_end(timeout, false);
}

std::optional<int> QemuProcess::wait_for_end(std::chrono::milliseconds timeout, bool drop_log)
{
    if (status_ || pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool log_open = drop_log && log_fd_ >= 0;
    for (;;) {
        status_ = reap(pid_, WNOHANG);
        if (status_)
            return status_;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        if (log_open)
            log_open = drop_log_for(kWaitStep);
        else
            std::this_thread::sleep_for(kWaitStep);
    }
}

// Reads and drops what the log pipe holds, waiting up to timeout for some.
// False once the pipe has closed.
bool QemuProcess::drop_log_for(std::chrono::milliseconds timeout)
{
    pollfd pfd{log_fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
        return true;
    char chunk[65536];
    ssize_t n = read(log_fd_, chunk, sizeof chunk);
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

int QemuProcess::stop()
{
    if (pid_ <= 0)
        return 0;
    if (stopped_)
        return *status_;
    if (!status_) {
        kill(-pid_, SIGTERM);
        kill(pid_, SIGTERM);  // in case the child had not yet made its group
        // A QEMU blocked writing to a full log pipe cannot act on SIGTERM:
        // the log is drained meanwhile (nobody reads it any more).
        if (!wait_for_end(kGrace, true)) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            status_ = reap(pid_, 0);
        }
    }
    // Whatever the child left in its group (a script's own children) goes too.
    kill(-pid_, SIGKILL);
    if (guard_)
        guard_->dismiss();
    stopped_ = true;
    return *status_;
}

std::string describe_wait_status(int status)
{
    if (status == kWaitStatusUnknown)
        return "exit status unknown";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}
