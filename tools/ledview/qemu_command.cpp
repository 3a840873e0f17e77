#include "qemu_command.h"

std::vector<std::string> qemu_arguments(const std::string &elf, std::optional<int> shift)
{
    // -kernel with an ELF: the board model loads the segment at its
    // address (0x87800000) and starts the core at the entry point.
    std::vector<std::string> args = {
        "-M", "mcimx6ul-evk",
        "-kernel", elf,
        "-display", "none",
        "-serial", "null",
        "-monitor", "none",
        "-no-reboot",
        // Trace lines carry the host time at which QEMU made them, so a
        // change keeps its time however late the viewer reads it.
        "-msg", "timestamp=on",
        "-d", "trace:memory_region_ops_read,trace:memory_region_ops_write,"
              "unimp,guest_errors,int",
        // The log apart from QEMU's messages. QEMU 7.2 and 10 flush it after
        // each entry and stamp its trace lines as they would on stderr.
        "-D", "/dev/stdout",
    };
    if (shift) {
        // align=on holds the guest to host time; without it a busy-waiting
        // guest runs as fast as it can whatever the shift.
        args.push_back("-icount");
        args.push_back("shift=" + std::to_string(*shift) + ",align=on,sleep=on");
    }
    return args;
}
