// ledview: boots the blink image on QEMU's i.MX6UL board model and shows
// the two LED pins as they change. See usage_text() in options.cpp.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "find_program.h"
#include "image_check.h"
#include "options.h"
#include "package_status.h"
#include "standard_descriptors.h"
#include "stop_signals.h"
#include "vcd_target.h"
#include "viewer.h"

namespace {

int refuse(const std::string &why)
{
    std::fprintf(stderr, "ledview: %s\n", why.c_str());
    return 2;
}

// The Debian package that puts QEMU's ARM system emulator on PATH.
const char *const kQemuPackage = "qemu-system-arm";

// The QEMU to run, located once; else why it cannot be, in why. The
// package is named only for the program it provides, and only when dpkg
// says it is missing: a program the user named by its path, or one that is
// installed but off PATH, is not helped by installing it.
std::optional<std::string> locate_qemu(const std::string &qemu, std::string &why)
{
    if (qemu.find('/') == std::string::npos) {
        auto found = find_program(qemu);
        if (found)
            return found;
        why = qemu + " not found on PATH";
        if (qemu == kQemuPackage) {
            auto installed = debian_package_installed(kQemuPackage);
            if (installed == false)
                why += std::string(": apt-get install ") + kQemuPackage;
            else if (installed == true)
                why += std::string(", though the Debian package ") + kQemuPackage +
                       " is installed: add its folder to PATH, or give --qemu with the program's path";
        }
        return std::nullopt;
    }
    why = why_not_executable(qemu);
    if (!why.empty()) {
        why = "--qemu " + qemu + " " + why;
        return std::nullopt;
    }
    return qemu;
}

} // namespace

int main(int argc, char **argv)
{
    if (!open_missing_standard_descriptors()) {
        std::fprintf(stderr, "ledview: cannot open /dev/null\n");
        return 2;
    }

    Options options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "ledview: %s (see ledview --help)\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }

    // Everything that can be known to fail is refused here, before the
    // waveform file is opened for writing or QEMU is started.
    if (std::string why = image_problem(options.elf); !why.empty())
        return refuse(why);
    std::string why;
    auto qemu = locate_qemu(options.qemu, why);
    if (!qemu)
        return refuse(why);
    if (!options.vcd.empty())
        if (std::string why = vcd_problem(options.vcd, options.elf, *qemu); !why.empty())
            return refuse(why);

    install_stop_signals();
    return run_viewer(options, *qemu);
}
