// ledview: boots the blink image on QEMU's i.MX6UL board model and shows
// the two LED pins as they change. See usage_text() in options.cpp.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "find_program.h"
#include "options.h"
#include "standard_descriptors.h"
#include "stop_signals.h"
#include "viewer.h"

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

    struct stat st {};
    if (stat(options.elf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "ledview: image not found: %s (build it with make)\n", options.elf.c_str());
        return 2;
    }

    auto qemu = find_program(options.qemu);
    if (!qemu) {
        if (options.qemu.find('/') != std::string::npos)
            std::fprintf(stderr, "ledview: qemu-system-arm not found at %s: apt-get install qemu-system-arm\n",
                         options.qemu.c_str());
        else
            std::fprintf(stderr, "ledview: %s not found on PATH: apt-get install qemu-system-arm\n",
                         options.qemu.c_str());
        return 2;
    }

    install_stop_signals();
    return run_viewer(options, *qemu);
}
