/*
 * Writes the red and green levels as a VCD file through OutputFile, which keeps its first error
 * for error() and problem(). The constructor only opens the file. begin empties it and writes the
 * header, levels appends a timestamp plus only the pins that changed, and finish writes a closing
 * timestamp and closes the file. stamp keeps every timestamp strictly increasing.
 */
#include "vcd_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kRedId = 'r';
const char kGreenId = 'g';

std::string level(bool high, char id)
{
    return std::string(1, high ? '1' : '0') + id + '\n';
}
} // namespace

// Close-on-exec: QEMU must not inherit the waveform.
VcdWriter::VcdWriter(const std::string &path)
    : out_(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666), path)
{
    if (out_.fd() < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    open_ = true;
}

bool VcdWriter::begin()
{
    // Only a regular file holds an earlier recording; a device or a pipe
    // cannot be truncated.
    struct stat st {};
    if (fstat(out_.fd(), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(out_.fd(), 0) != 0)
        out_.fail(errno);
    std::string header = std::string("$version ledview $end\n"
                                     "$timescale 1 us $end\n"
                                     "$scope module gpio4 $end\n") +
                         "$var wire 1 " + kRedId + " red $end\n" +
                         "$var wire 1 " + kGreenId + " green $end\n" +
                         "$upscope $end\n"
                         "$enddefinitions $end\n"
                         "#0\n"
                         "$dumpvars\n" +
                         'x' + kRedId + '\n' + 'x' + kGreenId + '\n' + "$end\n";
    begun_ = true;
    // This counts the header's #0 as the last stamp, so a change at 0 us is written at #1.
    last_us_ = 0;
    return out_.write(header);
}

VcdWriter::~VcdWriter()
{
    if (open_)
        close(out_.fd());
}

bool VcdWriter::stamp(uint64_t us)
{
    // For example, a change at 500 after a stamp of 500 becomes 501, and a later one at 400
    // becomes 502.
    if (last_us_ && us <= *last_us_)
        us = *last_us_ + 1;
    last_us_ = us;
    return out_.write("#" + std::to_string(us) + "\n");
}

bool VcdWriter::levels(uint64_t us, bool red, bool green)
{
    // Nothing is written when neither level changed. The first call always writes both levels,
    // since red_ and green_ start unset.
    if (red_ == red && green_ == green)
        return out_.error() == 0;
    std::string text;
    if (red_ != red)
        text += level(red, kRedId);
    if (green_ != green)
        text += level(green, kGreenId);
    red_ = red;
    green_ = green;
    return stamp(us) && out_.write(text);
}

bool VcdWriter::finish(uint64_t us)
{
    if (!open_)
        return out_.error() == 0;  // already finished
    // A file that was never begun gets no end stamp, only the close.
    bool ok = begun_ ? stamp(us) : out_.error() == 0;
    // A full disk or a network file system can report a lost write only here.
    if (close(out_.fd()) != 0 && ok) {
        out_.fail(errno);
        ok = false;
    }
    open_ = false;
    return ok;
}
