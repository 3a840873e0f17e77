// Running the viewer with its standard output on a pipe that the test
// reads, slowly or not at all, or on a file of the test's choice (such as
// /dev/full). Standard error is captured; every wait is bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct PipedResult {
    bool finished = false;  // false: killed after the time limit
    int exit_code = -1;     // valid when it exited normally
    int signal = 0;         // the signal that ended it, if any
    std::string err;
};

class PipedProgram {
public:
    // stdout_path: a file to write to instead of the pipe. pipe_size: the
    // pipe's capacity in bytes, small to make a slow reader felt sooner.
    PipedProgram(const std::string &program, const std::vector<std::string> &args,
                 std::optional<std::string> stdout_path = std::nullopt, int pipe_size = 0);
    ~PipedProgram();

    pid_t pid() const { return pid_; }

    // Each returns all the output read so far.
    // Reads until the program closes its output or the limit passes.
    std::string read_all(std::chrono::milliseconds limit);
    // Reads until the output holds `text` or the limit passes.
    std::string read_until(const std::string &text, std::chrono::milliseconds limit);
    void close_pipe();

    PipedResult wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string dir_, err_file_;
    std::string seen_;
    bool reaped_ = false;
};
