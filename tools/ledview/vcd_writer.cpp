#include "vcd_writer.h"

#include <stdexcept>

namespace {
const char kRedId = 'r';
const char kGreenId = 'g';
} // namespace

VcdWriter::VcdWriter(const std::string &path) : out_(path)
{
    if (!out_)
        throw std::runtime_error("cannot write " + path);
    out_ << "$version ledview $end\n"
            "$timescale 1 us $end\n"
            "$scope module gpio4 $end\n"
         << "$var wire 1 " << kRedId << " red $end\n"
         << "$var wire 1 " << kGreenId << " green $end\n"
         << "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n"
            "$dumpvars\n"
         << 'x' << kRedId << '\n'
         << 'x' << kGreenId << '\n'
         << "$end\n";
    last_us_ = 0;
    out_.flush();
}

void VcdWriter::stamp(uint64_t us)
{
    if (last_us_ && us <= *last_us_)
        us = *last_us_ + 1;
    out_ << '#' << us << '\n';
    last_us_ = us;
}

void VcdWriter::levels(uint64_t us, bool red, bool green)
{
    if (red_ == red && green_ == green)
        return;
    stamp(us);
    if (red_ != red)
        out_ << (red ? '1' : '0') << kRedId << '\n';
    if (green_ != green)
        out_ << (green ? '1' : '0') << kGreenId << '\n';
    red_ = red;
    green_ = green;
    out_.flush();
}

void VcdWriter::finish(uint64_t us)
{
    stamp(us);
    out_.flush();
}
