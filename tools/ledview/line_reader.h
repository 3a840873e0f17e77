// Whole lines from a pipe, as they are written, with a bound on each wait.
#pragma once

#include <chrono>
#include <string>

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum class Status {
        Line,     // line holds the next line, without its newline
        Timeout,  // nothing complete within the timeout, or a signal came
        End,      // the writer closed the pipe and every line was handed out
    };

    Status next(std::string &line, std::chrono::milliseconds timeout);

private:
    int fd_;
    std::string buffer_;
    bool closed_ = false;
};
