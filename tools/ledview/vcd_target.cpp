#include "vcd_target.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string vcd_problem(const std::string &vcd, const std::string &image)
{
    struct stat out {};
    if (stat(vcd.c_str(), &out) == 0) {
        if (S_ISDIR(out.st_mode))
            return "--vcd " + vcd + " is a directory";
        struct stat in {};
        if (stat(image.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return "--vcd " + vcd + " is the image " + image + ": writing the waveform would erase it";
        return "";
    }
    // A file that does not exist yet cannot be the image; it can be made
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
