// Locating an executable the way a shell does.
#pragma once

#include <optional>
#include <string>

bool is_executable_file(const std::string &path);

// name with a '/' is taken as a path; otherwise each directory of $PATH is
// tried in turn. nullopt when there is no executable file of that name.
std::optional<std::string> find_program(const std::string &name);
