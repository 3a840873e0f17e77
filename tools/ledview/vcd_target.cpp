#include "vcd_target.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at path is the one st describes.
bool is_file(const std::string &path, const struct stat &st)
{
    struct stat other {};
    return stat(path.c_str(), &other) == 0 && same_file(st, other);
}

// What standard output or error, as open now, writes to, if it is the
// file out; "" if neither. The null device takes anything from both.
std::string standard_stream_of(const struct stat &out)
{
    struct stat null {};
    if (S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 && out.st_rdev == null.st_rdev)
        return "";
    const struct {
        int fd;
        const char *name;
    } streams[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
    for (const auto &s : streams) {
        struct stat st {};
        if (fstat(s.fd, &st) == 0 && same_file(st, out))
            return s.name;
    }
    return "";
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string vcd_problem(const std::string &vcd, const std::string &image, const std::string &qemu)
{
    struct stat out {};
    if (stat(vcd.c_str(), &out) == 0) {
        if (S_ISDIR(out.st_mode))
            return "--vcd " + vcd + " is a directory";
        if (is_file(image, out))
            return "--vcd " + vcd + " is the image " + image + ": writing the waveform would erase it";
        if (is_file(qemu, out))
            return "--vcd " + vcd + " is the QEMU program " + qemu + ": writing the waveform would erase it";
        if (std::string stream = standard_stream_of(out); !stream.empty())
            return "--vcd " + vcd + " is what " + stream +
                   " writes to: the waveform and the lines would overwrite each other";
        return "";
    }
    // A file that does not exist yet is none of those; it can be made
    // only in a folder that exists.
    const std::string folder = folder_of(vcd);
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0)
        return "--vcd " + vcd + ": folder " + folder +
               (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
    if (!S_ISDIR(dir.st_mode))
        return "--vcd " + vcd + ": " + folder + " is not a directory";
    return "";
}
