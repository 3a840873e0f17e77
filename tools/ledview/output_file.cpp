#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool OutputFile::write(std::string_view text)
{
    while (error_ == 0 && !text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n > 0)
            text.remove_prefix(static_cast<size_t>(n));
        else if (n < 0 && errno != EINTR)
            error_ = errno;
        else if (n == 0)
            error_ = EIO;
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
    return "cannot write " + name_ + ": " + std::strerror(error_);
}
