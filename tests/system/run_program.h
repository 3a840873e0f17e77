// Running the viewer (or any program) from a test: output captured to
// files or a pipe, an optional PATH, descriptors and signals set up as a caller
// might leave them, and a bound on every wait.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct ProgramResult {
    bool finished = false;  // false: killed after the time limit
    int exit_code = -1;     // valid when it exited normally
    int signal = 0;         // the signal that ended it, if any
    std::string out;
    std::string err;
};

// What the program inherits besides its output files. By default it gets
// 0..2 (stdin on /dev/null) and the stop signals at their default action,
// whatever the test process itself was given.
struct ChildSetup {
    std::vector<int> closed_fds;       // closed before exec, 0..2 included
    std::vector<int> ignored_signals;  // left ignored, as nohup or a shell's & does
    bool own_process_group = false;    // as a shell with job control starts a job
    // Standard output, instead of a file the test reads: another file (such
    // as /dev/full), or a pipe of this capacity in bytes, which the test
    // reads when it likes (read_output), slowly or not at all.
    std::optional<std::string> stdout_path;
    int stdout_pipe_size = 0;
    // That pipe's write end non-blocking, as a parent may leave it.
    bool stdout_nonblocking = false;
    // At most this many descriptors open (ulimit -n), and only 0..2 passed
    // down, as a shell gives them.
    std::optional<int> open_files_limit;
};

class Program {
public:
    // Starts program with args; path, if given, replaces $PATH.
    Program(const std::string &program, const std::vector<std::string> &args,
            std::optional<std::string> path = std::nullopt, const ChildSetup &setup = {});
    ~Program();

    pid_t pid() const { return pid_; }
    std::string out_so_far() const;

    // With stdout on a pipe: reads until the output holds `until` (or, if
    // empty, until the program closes it) or the limit passes; returns all
    // read so far.
    std::string read_output(std::chrono::milliseconds limit, const std::string &until = "");
    void close_output_pipe();
    // With stdout on a pipe: the bytes written to it and not yet read.
    int unread_output() const;

    // Waits up to limit; kills the program if it is still running then.
    ProgramResult wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::string dir_, out_file_, err_file_;
    int out_pipe_ = -1;
    std::string piped_out_;
    bool reaped_ = false;
};

ProgramResult run_program(const std::string &program, const std::vector<std::string> &args,
                          std::chrono::milliseconds limit,
                          std::optional<std::string> path = std::nullopt,
                          const ChildSetup &setup = {});

// A program and its arguments as execv() takes them.
class ExecArgs {
public:
    ExecArgs(const std::string &program, const std::vector<std::string> &args);
    ExecArgs(const ExecArgs &) = delete;  // argv_ points into words_
    ExecArgs &operator=(const ExecArgs &) = delete;

    char *const *get() { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

// A fresh directory under the system's temporary directory.
std::string make_temp_dir();

std::string read_file(const std::string &path);
void write_script(const std::string &path, const std::string &text);

// The children of pid, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid);

// The first descendant of pid whose command name (/proc/PID/comm) is
// name, searched level by level; -1 if there is none.
pid_t descendant_named(pid_t pid, const std::string &name);

// True while pid is a live process (not gone, not a zombie).
bool is_running(pid_t pid);

// Polls cond every 20 ms for up to limit.
template <class Cond>
bool eventually(Cond cond, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
