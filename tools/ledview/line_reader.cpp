#include "line_reader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

LineReader::Status LineReader::next(std::string &line, std::chrono::milliseconds timeout)
{
    for (;;) {
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line.assign(buffer_, 0, nl);
            buffer_.erase(0, nl + 1);
            return Status::Line;
        }
        if (closed_) {
            if (buffer_.empty())
                return Status::End;
            line.swap(buffer_);  // a last line without its newline
            buffer_.clear();
            return Status::Line;
        }

        pollfd pfd{fd_, POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
        if (ready <= 0)
            return Status::Timeout;  // time up, or EINTR: the caller looks again

        char chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0)
            buffer_.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            closed_ = true;
        else
            return Status::Timeout;
    }
}
