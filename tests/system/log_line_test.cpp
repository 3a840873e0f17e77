// Reading QEMU's log: lines as QEMU 7.2 and 10 write them for this board.
#include <gtest/gtest.h>

#include "log_line.h"

namespace {

struct Case {
    const char *line;
    LogKind kind;
    uint32_t addr;
    uint32_t value;
    unsigned size;
    const char *device;
};

const Case kCases[] = {
    {"memory_region_ops_write cpu 0 mr 0x7fc1f06a9420 addr 0x20c4068 value 0xffffffff size 4 name 'imx6ul.ccm.ccm'",
     LogKind::RegisterWrite, 0x020C4068, 0xFFFFFFFF, 4, "imx6ul.ccm.ccm"},
    {"memory_region_ops_read cpu 0 mr 0x7fc1f06a8810 addr 0x20a8004 value 0x40 size 4 name 'imx.gpio'",
     LogKind::RegisterRead, 0x020A8004, 0x40, 4, "imx.gpio"},
    {"memory_region_ops_write cpu 0 mr 0x55f70be38430 addr 0x20e0190 value 0x5 size 4 name 'iomuxc0'\n",
     LogKind::RegisterWrite, 0x020E0190, 5, 4, "iomuxc0"},
    // with -msg timestamp=on
    {"4242@1797239029.027540:memory_region_ops_write cpu 0 mr 0x1 addr 0x20a8000 value 0xc0 size 4 name 'imx.gpio'",
     LogKind::RegisterWrite, 0x020A8000, 0xC0, 4, "imx.gpio"},
    {"iomuxc0: unimplemented device write (size 4, offset 0x0194, value 0x00000005)",
     LogKind::Unimplemented, 0x194, 5, 4, "iomuxc0"},
    {"iomuxc0: unimplemented device read (size 4, offset 0x041c)",
     LogKind::Unimplemented, 0x41C, 0, 4, "iomuxc0"},
    {"Invalid read at addr 0xF0000000, size 4, region '(null)', reason: rejected",
     LogKind::InvalidAccess, 0xF0000000, 0, 0, ""},
    {"Invalid write at addr 0x20A8040, size 4, region '(null)', reason: rejected",
     LogKind::InvalidAccess, 0x020A8040, 0, 0, ""},
    {"Taking exception 4 [Data Abort] on CPU 0", LogKind::Exception, 0, 0, 0, ""},
    {"...with DFSR 0x8 DFAR 0xf0000000", LogKind::ExceptionDetail, 0, 0, 0, ""},
    {"qemu-system-arm: could not load kernel 'x.elf'", LogKind::QemuMessage, 0, 0, 0, ""},
    // QEMU's own messages with -msg timestamp=on, as QEMU 7.2 and 10 print
    // them, whatever name the program goes by
    {"2026-12-14T12:03:18.113231Z qemu-system-arm: terminating on signal 15 from pid 27211 (timeout)",
     LogKind::QemuMessage, 0, 0, 0, ""},
    {"2026-12-14T12:50:18.277299Z qemu-system-arm: invalid accelerator kvm", LogKind::QemuMessage, 0, 0, 0, ""},
    {"2026-12-14T12:50:13.889311Z qemu: Some ROM regions are overlapping", LogKind::QemuMessage, 0, 0, 0, ""},
    // -icount align=on's note, which QEMU prints where -D puts the log
    {"Warning: The guest is now late by 1.0 to 2.0 seconds", LogKind::QemuMessage, 0, 0, 0, ""},
    // ... whose first, at boot, says nothing
    {"Warning: The guest is now late by 0.0 to 1.0 seconds", LogKind::EmptyNote, 0, 0, 0, ""},
    // not a date: a device's message that only starts with digits
    {"2026-12-14 bad register", LogKind::GuestError, 0, 0, 0, ""},
    {"2026-12-14T12:03:18Z qemu-system-arm: x", LogKind::GuestError, 0, 0, 0, ""},
    {"[imx.gpio]imx_gpio_read: Bad register at offset 0x40", LogKind::GuestError, 0, 0, 0, ""},
    // a trace line cut short is not taken for an access
    {"memory_region_ops_write cpu 0 mr 0x7f addr 0x20a8000 val", LogKind::GuestError, 0, 0, 0, ""},
    {"", LogKind::Blank, 0, 0, 0, ""},
};

class LogLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(LogLineTest, SortsAndReadsTheLine)
{
    const Case &c = GetParam();
    LogLine got = parse_log_line(c.line, "qemu-system-arm");
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.addr, c.addr) << c.line;
    EXPECT_EQ(got.value, c.value) << c.line;
    if (c.size != 0) {
        EXPECT_EQ(got.size, c.size) << c.line;
    }
    EXPECT_EQ(got.device, c.device) << c.line;
}

INSTANTIATE_TEST_SUITE_P(QemuLines, LogLineTest, ::testing::ValuesIn(kCases));

// -msg timestamp=on: "pid@seconds.micros:" gives the time QEMU made the line.
TEST(LogLine, ReadsQemusTimeStamp)
{
    const struct {
        const char *line;
        std::optional<uint64_t> stamp_us;
        LogKind kind;
    } cases[] = {
        {"4242@1797239029.027540:memory_region_ops_write cpu 0 mr 0x1 addr 0x20a8000 value 0xc0 size 4 name 'imx.gpio'",
         1797239029027540ull, LogKind::RegisterWrite},
        {"7@12.5:memory_region_ops_read cpu 0 mr 0x1 addr 0x20a8000 value 0x0 size 4 name 'imx.gpio'",
         12500000ull, LogKind::RegisterRead},
        {"memory_region_ops_write cpu 0 mr 0x1 addr 0x20a8000 value 0xc0 size 4 name 'imx.gpio'",
         std::nullopt, LogKind::RegisterWrite},
        {"Taking exception 4 [Data Abort] on CPU 0", std::nullopt, LogKind::Exception},
        // not stamps: no digits after '@', a letter in them, no colon
        {"4242@:memory_region_ops_write", std::nullopt, LogKind::GuestError},
        {"4242@12x.5:memory_region_ops_write", std::nullopt, LogKind::GuestError},
        {"4242@12.5 memory_region_ops_write", std::nullopt, LogKind::GuestError},
    };
    for (const auto &c : cases) {
        LogLine got = parse_log_line(c.line, "qemu-system-arm");
        EXPECT_EQ(got.stamp_us, c.stamp_us) << c.line;
        EXPECT_EQ(got.kind, c.kind) << c.line;
    }
}

TEST(LogLine, FaultsAreExceptionsInvalidAccessesAndGuestErrors)
{
    EXPECT_TRUE(is_fault(LogKind::Exception));
    EXPECT_TRUE(is_fault(LogKind::InvalidAccess));
    EXPECT_TRUE(is_fault(LogKind::GuestError));
    EXPECT_FALSE(is_fault(LogKind::RegisterWrite));
    EXPECT_FALSE(is_fault(LogKind::Unimplemented));  // IOMUXC is not modelled
    EXPECT_FALSE(is_fault(LogKind::QemuMessage));
}

} // namespace
