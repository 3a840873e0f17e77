/*
 * Starts a program for a test with standard error on a file in a fresh temporary directory, and
 * standard output on a file there, on a given file or on a pipe, then collects what it wrote. The
 * constructor builds the arguments and any pipe before fork, and the child only sets up
 * descriptors, signals, PATH and limits before execv. wait reaps the child and fills a
 * ProgramResult, and the destructor kills and reaps any child not yet waited for, then removes the
 * files. The /proc helpers find and watch processes the program started.
 */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string make_temp_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when set and non-empty; mkdtemp replaces the X's in place, so the
    // pattern's own buffer is passed.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ledview-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_script(const std::string &path, const std::string &text)
{
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before it is made executable.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

ExecArgs::ExecArgs(const std::string &program, const std::vector<std::string> &args) : words_{program}
{
    words_.insert(words_.end(), args.begin(), args.end());
    // Pointers are taken only once words_ is complete, since growing it could move the strings;
    // the trailing nullptr ends the list as execv requires.
    for (auto &w : words_)
        argv_.push_back(w.data());
    argv_.push_back(nullptr);
}

Program::Program(const std::string &program, const std::vector<std::string> &args,
                 std::optional<std::string> path, const ChildSetup &setup)
{
    dir_ = make_temp_dir();
    out_file_ = dir_ + "/stdout";
    err_file_ = dir_ + "/stderr";

    ExecArgs argv(program, args);  // built before fork: no allocation in the child

    int pipe_fds[2] = {-1, -1};
    if (setup.stdout_pipe_size > 0) {
        // O_CLOEXEC keeps the read end out of the program; the write end loses the flag when dup2
        // copies it onto descriptor 1.
        if (pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        fcntl(pipe_fds[1], F_SETPIPE_SZ, setup.stdout_pipe_size);
    }

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // stdout_path is opened without O_CREAT, so it must name an existing file.
        const int out = pipe_fds[1] >= 0 ? pipe_fds[1]
                        : setup.stdout_path ? open(setup.stdout_path->c_str(), O_WRONLY)
                                            : open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int files[3] = {open("/dev/null", O_RDONLY), out,
                              open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        for (int fd = 0; fd < 3; ++fd)
            dup2(files[fd], fd);
        for (int file : files)
            if (file > 2)
                close(file);
        if (setup.stdout_nonblocking)
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        // Closed after the dup2 calls, so a listed 0, 1 or 2 stays closed in the program.
        for (int fd : setup.closed_fds)
            close(fd);
        if (setup.own_process_group)
            setpgid(0, 0);

        // The test process may itself run under nohup or in the background.
        sigset_t none;
        sigemptyset(&none);
        // The signal mask and ignored dispositions survive execv, so both are reset;
        // ignored_signals comes after the reset and wins.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            signal(sig, SIG_DFL);
        for (int sig : setup.ignored_signals)
            signal(sig, SIG_IGN);

        if (path)
            setenv("PATH", path->c_str(), 1);
        if (setup.open_files_limit) {
            // Every descriptor from 3 up is closed before both limits are lowered, so only 0..2
            // reach the program.
            close_range(3, ~0U, 0);
            rlimit limit{static_cast<rlim_t>(*setup.open_files_limit), static_cast<rlim_t>(*setup.open_files_limit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // execv does not search PATH, so program must be a path; if it fails, _exit(127) ends the
        // child without running the parent's exit handlers.
        execv(argv.get()[0], argv.get());
        _exit(127);
    }
    // With the parent's write end closed, a read sees end of file once the program and all that
    // inherited its stdout have closed it.
    if (pipe_fds[1] >= 0)
        close(pipe_fds[1]);
    out_pipe_ = pipe_fds[0];
}

Program::~Program()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_output_pipe();
    unlink(out_file_.c_str());
    unlink(err_file_.c_str());
    rmdir(dir_.c_str());
}

std::string Program::out_so_far() const
{
    // Once a pipe was used its buffer is the output, even after the pipe is closed; otherwise the
    // stdout file is read afresh.
    return out_pipe_ >= 0 || !piped_out_.empty() ? piped_out_ : read_file(out_file_);
}

std::string Program::read_output(std::chrono::milliseconds limit, const std::string &until)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (out_pipe_ >= 0 && (until.empty() || piped_out_.find(until) == std::string::npos) &&
           std::chrono::steady_clock::now() < end) {
        pollfd pfd{out_pipe_, POLLIN, 0};
        // The 50 ms poll keeps the deadline checked while nothing arrives; end of file or a read
        // error stops the loop with the pipe still open.
        if (poll(&pfd, 1, 50) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(out_pipe_, buf, sizeof buf);
        if (n <= 0)
            break;
        piped_out_.append(buf, static_cast<size_t>(n));
    }
    return piped_out_;
}

void Program::close_output_pipe()
{
    if (out_pipe_ >= 0)
        close(out_pipe_);
    out_pipe_ = -1;
}

int Program::unread_output() const
{
    int n = 0;
    if (out_pipe_ < 0 || ioctl(out_pipe_, FIONREAD, &n) != 0)
        return 0;
    return n;
}

ProgramResult Program::wait(std::chrono::milliseconds limit)
{
    ProgramResult r;
    int status = 0;
    // Past the limit the child is killed and reaped with a blocking waitpid; reaped_ keeps the
    // destructor from doing it again, and exit_code stays -1 when a signal ended it.
    r.finished = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!r.finished) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.out = out_so_far();
    r.err = read_file(err_file_);
    return r;
}

ProgramResult run_program(const std::string &program, const std::vector<std::string> &args,
                          std::chrono::milliseconds limit, std::optional<std::string> path,
                          const ChildSetup &setup)
{
    Program p(program, args, std::move(path), setup);
    return p.wait(limit);
}

std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> out;
    // A missing file reads as empty, so a process that is gone has no children.
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/task/" +
                                    std::to_string(pid) + "/children"));
    pid_t child;
    while (in >> child)
        out.push_back(child);
    return out;
}

pid_t descendant_named(pid_t pid, const std::string &name)
{
    std::vector<pid_t> level = children_of(pid);
    // Each level is checked before any of its children, so the nearest match wins.
    while (!level.empty()) {
        std::vector<pid_t> next;
        for (pid_t p : level) {
            if (read_file("/proc/" + std::to_string(p) + "/comm") == name + "\n")
                return p;
            for (pid_t c : children_of(p))
                next.push_back(c);
        }
        level = std::move(next);
    }
    return -1;
}

bool is_running(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return false;
    // The name in parentheses may itself hold ')' or spaces, so the last ')' is used; "42 (a) b)
    // S" gives 'S'.
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat.size())
        return false;
    char state = stat[close_paren + 2];
    return state != 'Z' && state != 'X';
}
