// Running the cross tools (readelf, as, make) from a test and keeping what
// they print.
#pragma once

#include <string>

struct CommandResult {
    int exit_code = -1;  // 127 when the shell could not find the program
    std::string output;  // stdout and stderr together
};

// Runs `command` through /bin/sh and waits for it.
CommandResult run_command(const std::string& command);

// Quotes one argument for /bin/sh.
std::string shell_quote(const std::string& argument);

// Message for a tool that is not on this machine, naming the Debian package
// that brings it.
std::string missing_tool_message(const std::string& tool, const std::string& debian_package);

// Runs a command whose program is tool; throws missing_tool_message() if the
// shell cannot find it.
CommandResult run_tool(const std::string& command, const std::string& tool, const std::string& debian_package);

// run_tool(), and what it printed; throws "FAILURE:\n" and the output if the
// command fails.
std::string tool_output(const std::string& command, const std::string& tool, const std::string& debian_package,
                        const std::string& failure);
