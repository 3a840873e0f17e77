/*
 * Runs a program under forkpty, which starts it in a new session with a pseudo-terminal as
 * standard input, output and error and leaves the master end here. Everything read from the master
 * builds up in shown_; read_output and wait both gather it through read_some. wait also reaps the
 * child, so the destructor kills only one never waited for, then closes the terminal.
 */
#include "terminal_program.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TerminalProgram::TerminalProgram(const std::string &program, const std::vector<std::string> &args,
                                 const std::map<std::string, std::optional<std::string>> &env)
{
    ExecArgs argv(program, args);  // built before fork: no allocation in the child

    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // Applied in the child only, so the test's own environment is untouched.
        for (const auto &[name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        sigset_t none;
        sigemptyset(&none);
        // The mask and ignored dispositions would survive execv, so they are reset before it.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            signal(sig, SIG_DFL);
        execv(argv.get()[0], argv.get());
        _exit(127);
    }
}

TerminalProgram::~TerminalProgram()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    hang_up();
}

bool TerminalProgram::read_some(int timeout_ms)
{
    if (master_ < 0)
        return false;
    pollfd pfd{master_, POLLIN, 0};
    // A timeout returns true: nothing to read yet, but the terminal is still open.
    if (poll(&pfd, 1, timeout_ms) <= 0)
        return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0)
        return false;  // EIO once the program and all it started have let go of the terminal
    shown_.append(buf, static_cast<size_t>(n));
    return true;
}

std::string TerminalProgram::read_output(std::chrono::milliseconds limit, const std::string &until)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The body is empty; read_some does the reading, and its false ends the loop before the limit.
    while ((until.empty() || shown_.find(until) == std::string::npos) &&
           std::chrono::steady_clock::now() < end && read_some(50)) {
    }
    return shown_;
}

void TerminalProgram::hang_up()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

ProgramResult TerminalProgram::wait(std::chrono::milliseconds limit)
{
    ProgramResult r;
    int status = 0;
    r.finished = eventually(
        [&] {
            read_some(0);  // a program that fills the terminal would block
            return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        limit);
    if (!r.finished) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    // After the reap, up to 200 ms more of reading collects what the program wrote just before it
    // ended.
    read_output(std::chrono::milliseconds(200));
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.out = shown_;
    return r;
}
