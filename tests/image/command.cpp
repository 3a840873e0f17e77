/*
 * Runs shell commands through popen with stderr folded into stdout, and layers error handling on
 * top. run_tool turns exit code 127 into a missing-tool message, and tool_output also throws on
 * any other nonzero exit, carrying the captured output.
 */
#include "command.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

CommandResult run_command(const std::string& command)
{
    // The parentheses make 2>&1 cover every part of a compound command, not only its last one.
    const std::string with_stderr = "(" + command + ") 2>&1";
    FILE* pipe = popen(with_stderr.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start: " + command);
    }
    CommandResult result;
    std::array<char, 4096> chunk{};
    size_t n = 0;
    // Reading until EOF keeps the child from blocking on a full pipe before pclose waits for it.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), n);
    }
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and is reported as -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& argument)
{
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult run_tool(const std::string& command, const std::string& tool, const std::string& debian_package)
{
    CommandResult result = run_command(command);
    if (result.exit_code == 127) {
        throw std::runtime_error(missing_tool_message(tool, debian_package));
    }
    return result;
}

std::string tool_output(const std::string& command, const std::string& tool, const std::string& debian_package,
                        const std::string& failure)
{
    CommandResult result = run_tool(command, tool, debian_package);
    if (result.exit_code != 0) {
        throw std::runtime_error(failure + ":\n" + result.output);
    }
    return result.output;
}

std::string missing_tool_message(const std::string& tool, const std::string& debian_package)
{
    return tool + " is not installed: install the Debian package " + debian_package +
           " (tools/install-deps does it)";
}
