/*
 * Keeps bytes in buffer_ across calls and loops: it hands out a whole line if one is buffered, or
 * else handles an over-long tail or a closed pipe, or else waits once with poll and reads one
 * chunk. After that single read it returns Partial rather than waiting again.
 */
#include "line_reader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

LineReader::Status LineReader::next(std::string &line, std::chrono::milliseconds timeout)
{
    bool have_read = false;
    for (;;) {
        size_t nl = buffer_.find('\n', scanned_);
        if (nl != std::string::npos) {
            scanned_ = 0;
            if (skipping_) {  // the end of an over-long line: drop it
                buffer_.erase(0, nl + 1);
                skipping_ = false;
                continue;
            }
            // Only a line longer than kMaxLine is cut: one of exactly 16384 bytes comes out whole,
            // as Line.
            bool too_long = nl > kMaxLine;
            line.assign(buffer_, 0, too_long ? kMaxLine : nl);
            buffer_.erase(0, nl + 1);
            return too_long ? Status::TooLong : Status::Line;
        }
        scanned_ = buffer_.size();  // each byte is searched once
        if (skipping_) {
            buffer_.clear();
            scanned_ = 0;
        } else if (buffer_.size() > kMaxLine) {
            line.assign(buffer_, 0, kMaxLine);
            buffer_.clear();
            scanned_ = 0;
            skipping_ = true;
            return Status::TooLong;
        }
        if (closed_) {
            if (buffer_.empty() || skipping_)
                return Status::End;
            line.swap(buffer_);  // a last line without its newline
            buffer_.clear();
            scanned_ = 0;
            return Status::Line;
        }
        if (have_read)
            return Status::Partial;

        pollfd pfd{fd_, POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
        if (ready == 0)
            return Status::Timeout;
        if (ready < 0)
            return Status::Partial;  // EINTR: the caller looks at its signals

        char chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0)
            buffer_.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            closed_ = true;
        have_read = true;
    }
}
