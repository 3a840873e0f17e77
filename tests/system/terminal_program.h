// Running a program on a terminal of its own, as an interactive shell
// does: a pseudo-terminal is its standard input, output and error, and it
// leads that terminal's session, so a hang-up reaches it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "run_program.h"

class TerminalProgram {
public:
    // env: variables to set (a value) or to remove (nullopt) in the
    // program's environment; the rest is the test's own.
    TerminalProgram(const std::string &program, const std::vector<std::string> &args,
                    const std::map<std::string, std::optional<std::string>> &env = {});
    ~TerminalProgram();

    pid_t pid() const { return pid_; }

    // Reads the terminal until what it showed holds `until` (or, if empty,
    // until the program has gone) or the limit passes; returns all read so far.
    std::string read_output(std::chrono::milliseconds limit, const std::string &until = "");

    // Closes the terminal, as when its window is closed or the line drops.
    void hang_up();

    // Waits up to limit; kills the program if it is still running then.
    // out holds what the terminal showed.
    ProgramResult wait(std::chrono::milliseconds limit);

private:
    // Reads what the terminal holds, waiting up to timeout_ms for some;
    // false once it can give no more.
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
    bool reaped_ = false;
};
