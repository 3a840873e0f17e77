// Text out to a file descriptor with write(2), checked. Each piece of text
// goes out whole: a write cut short by a signal or a slow reader is carried
// on, and one left non-blocking by the caller waits for its reader, so no
// line is lost or split. Once the viewer has been told to stop, a reader
// that takes nothing is waited for no longer than kStopGrace
// (stop_signals.h). The first error is kept and every later write refused,
// so the caller can end the run and name the file.
#pragma once

#include <string>
#include <string_view>

class OutputFile {
public:
    OutputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    // False if this or an earlier write failed.
    bool write(std::string_view text);

    int fd() const { return fd_; }
    // errno of the first failure (ETIMEDOUT when given up after a stop
    // signal), or 0
    int error() const { return error_; }
    // "cannot write NAME: REASON"
    std::string problem() const;
    void fail(int error);

private:
    int fd_;
    std::string name_;
    int error_ = 0;
    bool gave_up_ = false;
};
