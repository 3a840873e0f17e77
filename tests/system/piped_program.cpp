/*
 * Starts a program with standard input on /dev/null, standard error in a file under a fresh
 * directory, and standard output on a pipe unless a file path is given. read_all and read_until
 * poll that pipe and append to seen_, so each returns everything read across calls. wait reaps the
 * child within a limit and marks it reaped; the destructor kills and reaps a child left unreaped,
 * then removes the stderr file and its directory.
 */
#include "piped_program.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

PipedProgram::PipedProgram(const std::string &program, const std::vector<std::string> &args,
                           std::optional<std::string> stdout_path, int pipe_size)
{
    dir_ = make_temp_dir();
    err_file_ = dir_ + "/stderr";

    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (!stdout_path) {
        // O_CLOEXEC keeps both ends out of the exec'd program except as the dup2'd descriptor 1,
        // so the reader sees end of file once the program exits.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (pipe_size > 0)
            fcntl(fds[1], F_SETPIPE_SZ, pipe_size);
    }
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int in = open("/dev/null", O_RDONLY);
        // A given path is opened without O_CREAT, so it must already exist, as /dev/full does.
        int out = stdout_path ? open(stdout_path->c_str(), O_WRONLY) : fds[1];
        int err = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Exit code 127 in the result means execv failed.
        _exit(127);
    }
    if (!stdout_path) {
        // Closing the parent's write end is what lets read() return 0 once the child is gone.
        close(fds[1]);
        out_ = fds[0];
    }
}

PipedProgram::~PipedProgram()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_pipe();
    unlink(err_file_.c_str());
    rmdir(dir_.c_str());
}

std::string PipedProgram::read_all(std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (out_ >= 0 && std::chrono::steady_clock::now() < end) {
        pollfd pfd{out_, POLLIN, 0};
        // A 50 ms poll keeps the deadline checked even when nothing arrives.
        if (poll(&pfd, 1, 50) <= 0)
            continue;
        char buf[65536];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            break;
        seen_.append(buf, static_cast<size_t>(n));
    }
    return seen_;
}

std::string PipedProgram::read_until(const std::string &text, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (out_ >= 0 && seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd pfd{out_, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            break;
        seen_.append(buf, static_cast<size_t>(n));
    }
    return seen_;
}

void PipedProgram::close_pipe()
{
    if (out_ >= 0)
        close(out_);
    out_ = -1;
}

PipedResult PipedProgram::wait(std::chrono::milliseconds limit)
{
    PipedResult r;
    int status = 0;
    r.finished = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    // On timeout the child is killed and reaped here, so status then reports SIGKILL.
    if (!r.finished) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.err = read_file(err_file_);
    return r;
}
