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

// What the child reports through the socket when it fails before QEMU runs:
// in the viewer's own set-up of the descriptors, or in exec itself.
enum Stage : int { kSetUp = 1, kExec = 2 };
struct ChildFailure {
    int stage;
    int error;
};

[[noreturn]] void child_fail(int report_fd, Stage stage)
{
    ChildFailure failure{stage, errno};
    ssize_t ignored = write(report_fd, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// fd moved above 2 if it lies on 0..2 (the original closed), so that the
// dup2s onto 0..2 cannot overwrite it. -1 if no number was free.
int keep_above_stderr(int fd)
{
    if (fd > 2)
        return fd;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0)
        close(fd);
    return copy;
}

// fd onto number to, without close-on-exec.
bool place(int fd, int to)
{
    if (fd == to)  // dup2 would leave close-on-exec set
        return fcntl(to, F_SETFD, 0) == 0;
    return dup2(fd, to) == to;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void run_child(pid_t parent, int log_write, int message_write, int report,
                            const char *program, char *const argv[])
{
    // First of all, shed what the child has no use for (the read ends, the
    // viewer's socket end and files): with few descriptors allowed
    // (ulimit -n) the copies below need those numbers.
    close_above_stderr_except({log_write, message_write, report});

    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        child_fail(report, kSetUp);
    if (getppid() != parent)  // the viewer died before the line above
        _exit(127);
    setpgid(0, 0);

    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        signal(sig, SIG_DFL);

    // What the child still needs goes above 2 first: then the dup2s onto
    // 0..2 cannot overwrite one another whatever numbers the pipe ends had.
    int moved = keep_above_stderr(report);
    if (moved < 0)
        child_fail(report, kSetUp);
    report = moved;
    if ((log_write = keep_above_stderr(log_write)) < 0 ||
        (message_write = keep_above_stderr(message_write)) < 0)
        child_fail(report, kSetUp);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || !place(null_fd, 0) || !place(log_write, 1) || !place(message_write, 2))
        child_fail(report, kSetUp);
    // QEMU gets 0..2 and nothing else: not the viewer's files, nor what
    // the viewer's caller passed down. The report socket closes on exec.
    close_above_stderr_except({report});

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
    child_fail(report, kExec);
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

std::runtime_error set_up_failed(const std::string &program, const std::string &what, int error)
{
    return std::runtime_error("own set-up failed, " + program + " not started: " + what + ": " +
                              std::strerror(error));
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

    int log_pipe[2], message_pipe[2];
    // Both ways: the parent's go-ahead to exec; the child's ChildFailure if
    // it fails, end of file once exec succeeds.
    int report[2];
    if (pipe2(log_pipe, O_CLOEXEC) != 0)
        throw set_up_failed(program, "cannot make a pipe", errno);
    // Refused past the system's limits: the default pipe still works, it
    // only gives a stopped viewer less time.
    fcntl(log_pipe[0], F_SETPIPE_SZ, kLogPipeBytes);
    if (pipe2(message_pipe, O_CLOEXEC) != 0) {
        int err = errno;
        close(log_pipe[0]);
        close(log_pipe[1]);
        throw set_up_failed(program, "cannot make a pipe", err);
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0) {
        int err = errno;
        for (int fd : {log_pipe[0], log_pipe[1], message_pipe[0], message_pipe[1]})
            close(fd);
        throw set_up_failed(program, "cannot make a socket pair", err);
    }

    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0)
        run_child(parent, log_pipe[1], message_pipe[1], report[1], words[0].c_str(), argv.data());

    int fork_errno = errno;
    close(log_pipe[1]);
    close(message_pipe[1]);
    close(report[1]);
    log_fd_ = log_pipe[0];
    message_fd_ = message_pipe[0];
    if (pid_ < 0) {
        close_pipes();
        close(report[0]);
        throw set_up_failed(program, "cannot fork", fork_errno);
    }
    setpgid(pid_, pid_);  // also here, so the group exists whoever runs first

    try {
        guard_.emplace(pid_);
    } catch (const std::exception &e) {
        close(report[0]);  // no go-ahead: the child gives up
        stop();
        close_pipes();
        throw std::runtime_error("own set-up failed, " + program + " not started: " + e.what());
    }
    char go = 1;
    ssize_t sent = send(report[0], &go, 1, MSG_NOSIGNAL);  // fails only if the child has failed
    (void)sent;

    ChildFailure failure{};
    ssize_t n;
    do {
        n = read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        stop();
        close_pipes();
        if (failure.stage == kSetUp)
            throw set_up_failed(program, "cannot give it its descriptors", failure.error);
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(failure.error));
    }
}

QemuProcess::~QemuProcess()
{
    stop();
    close_pipes();
}

void QemuProcess::close_pipes()
{
    for (int *fd : {&log_fd_, &message_fd_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

std::optional<int> QemuProcess::wait_exit(std::chrono::milliseconds timeout)
{
    return wait_for_end(timeout, false);
}

std::optional<int> QemuProcess::wait_for_end(std::chrono::milliseconds timeout, bool drop_output)
{
    if (status_ || pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The pipes still to drain; one at its end is left alone.
    pollfd pipes[2] = {{drop_output ? log_fd_ : -1, POLLIN, 0}, {drop_output ? message_fd_ : -1, POLLIN, 0}};
    for (;;) {
        status_ = reap(pid_, WNOHANG);
        if (status_)
            return status_;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        if (pipes[0].fd >= 0 || pipes[1].fd >= 0)
            drop_output_for(pipes, kWaitStep);
        else
            std::this_thread::sleep_for(kWaitStep);
    }
}

// Reads and drops what the pipes hold, waiting up to timeout for some. A
// pipe found at its end gets fd -1, which poll() passes over.
void QemuProcess::drop_output_for(pollfd (&pipes)[2], std::chrono::milliseconds timeout)
{
    if (poll(pipes, 2, static_cast<int>(timeout.count())) <= 0)
        return;
    for (pollfd &p : pipes) {
        if (p.fd < 0 || p.revents == 0)
            continue;
        char chunk[65536];
        ssize_t n = read(p.fd, chunk, sizeof chunk);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            p.fd = -1;
    }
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
