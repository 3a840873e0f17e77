// What QEMU says for itself on its standard error, or what a --qemu
// wrapper says there: errors, warnings and their explanations ("Some ROM
// regions are overlapping" and the lines after it), or a shell's "Killed".
// Each line goes to the viewer's standard error as it comes, escaped where
// not printable. None of it is the guest's doing, and none of it ends a
// run: QEMU's end does (QemuProcess), with these lines shown before it.
#pragma once

#include <chrono>
#include <string>

#include "line_reader.h"

class QemuMessages {
public:
    explicit QemuMessages(int fd) : reader_(fd) {}

    // Shows the lines that have come, without waiting for more.
    void show_waiting();

    // Shows what is still to come, until the writers close the pipe, or
    // nothing comes for quiet, or limit has passed.
    void show_rest(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

private:
    // Handles one read of the pipe; false once nothing was there to show.
    bool show_next(std::chrono::milliseconds timeout);

    LineReader reader_;
    bool open_ = true;
    std::string line_;
};

// One line of QEMU's on the viewer's standard error, escaped.
void show_qemu_line(const std::string &line);
