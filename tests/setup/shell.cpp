/*
 * Runs shell commands for the tests, collecting their combined output and exit status, and quotes
 * text so it reaches /bin/sh as a single word. It also writes files and makes scratch folders that
 * vanish when their ScratchFolder is destroyed.
 */
#include "shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

Outcome run_shell(const std::string& command)
{
    // timeout sends TERM after 240 s and KILL 5 s later. 2>&1 sends stderr into the same pipe.
    const std::string bounded = "timeout -k 5 240 /bin/sh -c " + quoted(command) + " 2>&1";
    FILE* pipe = popen(bounded.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start /bin/sh for: " + command);
    }
    Outcome outcome{0, {}};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (status == -1) {
        throw std::runtime_error("cannot wait for: " + command);
    }
    // A command that ends on signal N reports 128 + N; KILL, signal 9, gives 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // Each ' becomes '\'': close the quote, add an escaped quote, then reopen. So it's becomes
        // 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

void write_file(const fs::path& path, const std::string& text, bool executable)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first lets a failed flush show in the stream state checked next.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    if (executable) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
}

ScratchFolder::ScratchFolder(const std::string& stem)
{
    std::string name = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX inside the buffer itself, so it needs name's writable data.
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder for " + stem);
    }
    path_ = name;
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}
