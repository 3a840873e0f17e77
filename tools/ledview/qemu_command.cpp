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
        // Register writes only: the viewer has no use for reads, and they
        // would double the log's volume.
        "-d", "trace:memory_region_ops_write,unimp,guest_errors,int",
        // The log apart from QEMU's messages. QEMU 7.2 and 10 flush it after
        // each entry and stamp its trace lines as they would on stderr.
        "-D", "/dev/stdout",
    };
    if (shift) {
        // align=on holds the guest to host time; without it a busy-waiting
        // guest runs as fast as it can whatever the shift.
        args.push_back("-icount");
        args.push_back("shift=" + std::to_string(*shift) + ",align=on,sleep=on");
        // With icount, QEMU runs the guest in slices that end at the next
        // guest-clock timer, or after 2^31 ns of guest time when there is
        // none (this guest arms none), and align=on re-syncs guest time with
        // the host clock only where a slice starts. At the faster rates QEMU
        // 7.2 loses the pace from the second slice on (a burst, then a crawl
        // of one half-cycle every 2 s); QEMU 10 drifts within a slice and
        // catches up in bursts. A network filter whose timer fires every
        // kPaceTickUs of guest time keeps the slices that short. It needs a
        // network back end: each of the board's two Ethernet controllers gets
        // user networking closed to the host (restrict=on), which also keeps
        // QEMU from warning about a controller with nothing attached.
        args.insert(args.end(), {
            "-nic", "user,model=imx.enet,restrict=on,id=pace",
            "-nic", "user,model=imx.enet,restrict=on",
            "-object", "filter-buffer,id=pace-tick,netdev=pace,interval=" + std::to_string(kPaceTickUs),
        });
    }
    return args;
}
