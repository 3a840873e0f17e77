// The image booted on QEMU's i.MX6UL evaluation board model, flat out,
// checked register access by register access from QEMU's own log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "find_program.h"
#include "line_reader.h"
#include "log_line.h"
#include "qemu_process.h"

namespace {

constexpr uint32_t R = 0, W = 1;

struct Access {
    uint32_t op;  // R or W
    uint32_t addr;
    uint32_t value;
};

bool operator==(const Access &a, const Access &b)
{
    return a.op == b.op && a.addr == b.addr && a.value == b.value;
}

std::ostream &operator<<(std::ostream &os, const Access &a)
{
    return os << (a.op == R ? "read " : "write ") << std::hex << "0x" << a.addr << " = 0x" << a.value;
}

constexpr uint32_t CCGR0 = 0x020C4068, DR = 0x020A8000, GDIR = 0x020A8004;
constexpr uint32_t MUX_NAND_DATA04 = 0x020E0190, MUX_NAND_DATA05 = 0x020E0194;

const std::vector<Access> kClockGates = {
    {W, CCGR0 + 0x00, 0xFFFFFFFF}, {W, CCGR0 + 0x04, 0xFFFFFFFF}, {W, CCGR0 + 0x08, 0xFFFFFFFF},
    {W, CCGR0 + 0x0C, 0xFFFFFFFF}, {W, CCGR0 + 0x10, 0xFFFFFFFF}, {W, CCGR0 + 0x14, 0xFFFFFFFF},
    {W, CCGR0 + 0x18, 0xFFFFFFFF},
};

// Red pad, direction, level; then green. QEMU's GPIO model powers up with
// every register 0, and a DR read gives DR for output pins (PSR, 0 here,
// for inputs).
const std::vector<Access> kLedSetUp = {
    {W, MUX_NAND_DATA04, 5}, {R, GDIR, 0x00}, {W, GDIR, 0x40}, {R, DR, 0}, {W, DR, 0},
    {W, MUX_NAND_DATA05, 5}, {R, GDIR, 0x40}, {W, GDIR, 0xC0}, {R, DR, 0}, {W, DR, 0},
};

// led_off then led_on, each two read-modify-writes of DR, red first.
const std::vector<Access> kFirstCycle = {
    {R, DR, 0x00}, {W, DR, 0x40}, {R, DR, 0x40}, {W, DR, 0x40},  // off from both low
    {R, DR, 0x40}, {W, DR, 0x00}, {R, DR, 0x00}, {W, DR, 0x80},  // on through both low
};
const std::vector<Access> kLaterCycle = {
    {R, DR, 0x80}, {W, DR, 0xC0}, {R, DR, 0xC0}, {W, DR, 0x40},  // off through both high
    {R, DR, 0x40}, {W, DR, 0x00}, {R, DR, 0x00}, {W, DR, 0x80},  // on through both low
};

constexpr size_t kCyclesWanted = 6;  // five checked whole, with room to spare

class BoardBoot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto program = find_program("qemu-system-arm");
        if (!program) {
            error_ = "qemu-system-arm not found: apt-get install qemu-system-arm";
            return;
        }
        // Flat out (no -icount); the full log goes to the log pipe.
        QemuProcess qemu(*program,
                         {"-M", "mcimx6ul-evk", "-kernel", BLINK_ELF,
                          "-display", "none", "-serial", "null", "-monitor", "none", "-no-reboot",
                          "-d", "trace:memory_region_ops_read,trace:memory_region_ops_write,"
                                "unimp,guest_errors,int",
                          "-D", "/dev/stdout"});
        LineReader reader(qemu.log_fd());
        const size_t wanted = kClockGates.size() + kLedSetUp.size() + kCyclesWanted * 8;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string line;
        while (accesses_.size() < wanted && std::chrono::steady_clock::now() < end) {
            auto got = reader.next(line, std::chrono::milliseconds(200));
            if (got == LineReader::Status::End)
                break;
            if (got != LineReader::Status::Line)
                continue;
            LogLine entry = parse_log_line(line, "qemu-system-arm");
            if (entry.kind == LogKind::RegisterRead || entry.kind == LogKind::RegisterWrite) {
                accesses_.push_back({entry.kind == LogKind::RegisterRead ? R : W, entry.addr, entry.value});
                sizes_.push_back(entry.size);
            } else if (entry.kind != LogKind::Blank) {
                others_.push_back(entry);
            }
        }
    }

    void SetUp() override
    {
        if (!error_.empty())
            FAIL() << error_;
    }

    static std::vector<Access> slice(size_t from, size_t count)
    {
        if (from >= accesses_.size())
            return {};
        count = std::min(count, accesses_.size() - from);
        return {accesses_.begin() + from, accesses_.begin() + from + count};
    }

    static std::vector<Access> accesses_;
    static std::vector<unsigned> sizes_;
    static std::vector<LogLine> others_;  // every line that is not an access
    static std::string error_;
};

std::vector<Access> BoardBoot::accesses_;
std::vector<unsigned> BoardBoot::sizes_;
std::vector<LogLine> BoardBoot::others_;
std::string BoardBoot::error_;

TEST_F(BoardBoot, OpensAllSevenClockGatesFirstAndOnlyOnce)
{
    EXPECT_EQ(slice(0, 7), kClockGates);
    for (size_t i = 7; i < accesses_.size(); ++i)
        EXPECT_FALSE(accesses_[i].addr >= 0x020C4000 && accesses_[i].addr < 0x020C8000)
            << "clock controller touched again: " << accesses_[i];
}

TEST_F(BoardBoot, RoutesTheLedPadsAndDrivesBothPinsLowRedFirst)
{
    EXPECT_EQ(slice(7, kLedSetUp.size()), kLedSetUp);
}

TEST_F(BoardBoot, SetUpLeavesGdirBits6And7SetAndTheLoopNeverTouchesIt)
{
    uint32_t gdir = 0;
    int gdir_writes = 0;
    for (const Access &a : accesses_)
        if (a.addr == GDIR && a.op == W) {
            gdir = a.value;
            ++gdir_writes;
        }
    EXPECT_EQ(gdir & 0xC0u, 0xC0u);
    EXPECT_EQ(gdir_writes, 2);
}

TEST_F(BoardBoot, PadMuxRegistersAreWrittenOnceEachWithMode5)
{
    std::vector<Access> iomuxc;
    for (const Access &a : accesses_)
        if (a.addr >= 0x020E0000 && a.addr < 0x020E4000)
            iomuxc.push_back(a);
    EXPECT_EQ(iomuxc, (std::vector<Access>{{W, MUX_NAND_DATA04, 5}, {W, MUX_NAND_DATA05, 5}}));

    // The board model has no IOMUXC: both stores also show as accesses to
    // an unimplemented device, and nothing else does.
    std::vector<Access> unimplemented;
    for (const LogLine &l : others_)
        if (l.kind == LogKind::Unimplemented) {
            EXPECT_EQ(l.device, "iomuxc0") << l.text;
            unimplemented.push_back({W, l.addr, l.value});
        }
    EXPECT_EQ(unimplemented, (std::vector<Access>{{W, 0x190, 5}, {W, 0x194, 5}}));
}

TEST_F(BoardBoot, LoopSwitchesDrBetweenThePatternsCycleAfterCycle)
{
    const size_t loop = kClockGates.size() + kLedSetUp.size();
    ASSERT_GE(accesses_.size(), loop + 5 * 8) << "fewer than five blink cycles in the log";
    EXPECT_EQ(slice(loop, 8), kFirstCycle) << "cycle 1";
    for (size_t c = 1; loop + (c + 1) * 8 <= accesses_.size(); ++c)
        EXPECT_EQ(slice(loop + c * 8, 8), kLaterCycle) << "cycle " << c + 1;
    for (unsigned size : sizes_)
        EXPECT_EQ(size, 4u) << "every register access is a whole word";
}

TEST_F(BoardBoot, RunsWithoutFaultsOrInvalidAccesses)
{
    for (const LogLine &l : others_)
        EXPECT_EQ(l.kind, LogKind::Unimplemented) << "unexpected log line: " << l.text;
}

} // namespace
