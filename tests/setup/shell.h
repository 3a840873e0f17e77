// Running the project's scripts and Makefile from a test: a shell command
// with its output and exit status, files written in a scratch folder.
#pragma once

#include <filesystem>
#include <string>

struct Outcome {
    int status;          // the exit status, or 128 + N after signal N
    std::string output;  // standard output and error, interleaved
};

// Runs `command` with /bin/sh, stopped after 240 s so that no test hangs.
Outcome run_shell(const std::string& command);

// `text` quoted for /bin/sh, whatever it holds.
std::string quoted(const std::string& text);

void write_file(const std::filesystem::path& path, const std::string& text, bool executable = false);

// A folder under the temporary directory, removed with all it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
