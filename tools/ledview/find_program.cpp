/*
 * Checks whether a path names a runnable regular file and, for a bare name, searches each $PATH
 * entry in order, returning the first candidate that passes.
 */
#include "find_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string why_not_executable(const std::string &path)
{
    struct stat st {};
    // stat follows symlinks; errors other than ENOENT carry their message.
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "does not exist" : std::string("cannot be reached: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (access(path.c_str(), X_OK) != 0)
        return "is not executable";
    return "";
}

bool is_executable_file(const std::string &path)
{
    return why_not_executable(path).empty();
}

std::optional<std::string> find_program(const std::string &name)
{
    if (name.find('/') != std::string::npos) {
        if (is_executable_file(name))
            return name;
        return std::nullopt;
    }
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= bound visits the empty entry after a trailing colon: for "a:", start reaches 2, which
    // equals the size.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry, from "::" or a leading or trailing colon, stands for the current
        // directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}
