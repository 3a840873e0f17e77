// One line of QEMU's log (-d trace:memory_region_ops_*,unimp,int,guest_errors,
// which -D sends to QEMU's standard output), sorted into what it tells about
// the guest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class LogKind {
    Blank,          // empty line
    RegisterRead,   // memory_region_ops_read: a device register was read
    RegisterWrite,  // memory_region_ops_write: a device register was written
    Unimplemented,  // "<dev>: unimplemented device read/write (...)"
    InvalidAccess,  // "Invalid read/write at addr ..." (nothing mapped there)
    Exception,      // "Taking exception N [Name] on CPU 0"
    ExceptionDetail,// "...from EL3 to EL3" and the like, after an exception
    QemuMessage,    // QEMU's own error or warning, never the guest's doing
    EmptyNote,      // QEMU's note that tells nothing (align=on late by 0.0 to 1.0 s)
    GuestError,     // anything else: a device model's guest_errors message
};

struct LogLine {
    LogKind kind = LogKind::Blank;
    uint32_t addr = 0;   // physical address (register) or offset (unimplemented)
    uint32_t value = 0;  // value read or written
    unsigned size = 0;   // access size in bytes
    std::string device;  // region name ('imx.gpio') or unimplemented device
    std::string text;    // the line itself, without a trailing newline
    // When QEMU wrote the line, in microseconds since the epoch, from the
    // "pid@seconds.micros:" stamp that -msg timestamp=on puts on trace lines.
    std::optional<uint64_t> stamp_us;
};

// qemu_name is the basename of the QEMU program, which prefixes its own
// messages ("qemu-system-arm: could not load kernel ..."); with -msg
// timestamp=on they start with the date instead, whatever the name.
LogLine parse_log_line(std::string_view line, std::string_view qemu_name);

// Exceptions, invalid accesses and device models' guest errors.
bool is_fault(LogKind kind);
