#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "stop_signals.h"

bool OutputFile::write(std::string_view text)
{
    while (error_ == 0 && !text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            error_ = EIO;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Non-blocking: wait as a blocking write would, until the
            // reader makes room, or a signal comes.
            pollfd pfd{fd_, POLLOUT, 0};
            poll(&pfd, 1, -1);
        } else if (errno != EINTR) {
            error_ = errno;
        }
        // A write that makes progress goes on; one that waits gives up
        // once the stop's grace is over.
        if (error_ == 0 && stop_grace_over()) {
            error_ = ETIMEDOUT;
            gave_up_ = true;
        }
    }
    return error_ == 0;
}

void OutputFile::fail(int error)
{
    if (error_ == 0)
        error_ = error;
}

std::string OutputFile::problem() const
{
    if (gave_up_)
        return "cannot write " + name_ + ": its reader took no more within " +
               std::to_string(kStopGrace.count() / 1000) + " s of the stop signal";
    return "cannot write " + name_ + ": " + std::strerror(error_);
}
