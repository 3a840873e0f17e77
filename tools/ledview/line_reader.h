// Whole lines from a pipe, as they are written, with a bound on each wait.
//
// Each call reads the pipe at most once, so the caller gets control back
// after every chunk and can answer a stop signal even while a writer sends
// bytes without end. A line longer than kMaxLine is cut there and the rest
// of it, up to its newline, is dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class LineReader {
public:
    // QEMU's log lines are a few hundred bytes; anything this long is not one.
    static constexpr size_t kMaxLine = 16 * 1024;

    explicit LineReader(int fd) : fd_(fd) {}

    enum class Status {
        Line,     // line holds the next line, without its newline
        Timeout,  // nothing came within the timeout: all that was written is read
        Partial,  // bytes came but no whole line yet, or a signal cut the wait short
        TooLong,  // line holds the first kMaxLine bytes of an over-long line
        End,      // the writer closed the pipe and every line was handed out
    };

    Status next(std::string &line, std::chrono::milliseconds timeout);

private:
    int fd_;
    std::string buffer_;
    size_t scanned_ = 0;     // bytes of buffer_ already known to hold no newline
    bool skipping_ = false;  // dropping the rest of an over-long line
    bool closed_ = false;
};
