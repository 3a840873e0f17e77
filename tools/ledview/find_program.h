// Locating an executable the way a shell does.
#pragma once

#include <optional>
#include <string>

// Why path cannot be run as a program: "does not exist", "is a directory",
// "is not executable", ...; empty when it can.
std::string why_not_executable(const std::string &path);

bool is_executable_file(const std::string &path);

// name with a '/' is taken as a path; otherwise each directory of $PATH is
// tried in turn. nullopt when there is no executable file of that name.
std::optional<std::string> find_program(const std::string &name);
