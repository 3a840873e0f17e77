/*
 * Reads QEMU's message pipe a line at a time and writes each line to standard error, escaped.
 * show_next handles one read; the two public loops bound how many reads or how long a call may
 * take. After end of file every call returns at once.
 */
#include "qemu_messages.h"

#include <unistd.h>

#include "output_file.h"
#include "printable_text.h"

namespace {
// Lines taken in one go: a writer that never stops must not hold up the run.
constexpr int kLinesAtOnce = 64;
}

void show_qemu_line(const std::string &line)
{
    // A new OutputFile for each line, so a failed write is not remembered and does not hold back
    // later lines.
    OutputFile(STDERR_FILENO, "standard error").write(printable_text(line) + "\n");
}

bool QemuMessages::show_next(std::chrono::milliseconds timeout)
{
    if (!open_)
        return false;
    switch (reader_.next(line_, timeout)) {
    case LineReader::Status::Line:
        show_qemu_line(line_);
        return true;
    case LineReader::Status::TooLong:
        show_qemu_line(line_.substr(0, 80) + "...");
        return true;
    case LineReader::Status::Partial:
        // No whole line yet, but something came, so the loops go on.
        return true;
    case LineReader::Status::Timeout:
        return false;
    case LineReader::Status::End:
        open_ = false;
        return false;
    }
    return false;
}

void QemuMessages::show_waiting()
{
    for (int i = 0; i < kLinesAtOnce && show_next(std::chrono::milliseconds(0)); ++i) {
    }
}

void QemuMessages::show_rest(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && show_next(quiet)) {
    }
}
