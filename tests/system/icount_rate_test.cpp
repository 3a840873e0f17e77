// Guest speed: --mips values to QEMU's icount shifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "icount_rate.h"
#include "qemu_command.h"

namespace {

struct Case {
    double mips;
    int shift;  // -1: no icount
};

const Case kCases[] = {
    {0, -1},      // flat out
    {1000, 0},    {5000, 0},  // faster than QEMU offers: the fastest
    {500, 1},     {8, 7},     {7.8125, 7}, {6, 7},  // nearest on a log scale
    {5, 8},       {1, 10},    {0.01, 10},  // slower than QEMU offers: the slowest
    {1e-320, 10}, {std::numeric_limits<double>::denorm_min(), 10},  // 1000 / mips is infinite
    {std::numeric_limits<double>::max(), 0},
};

TEST(IcountRate, MipsRoundToTheNearestShiftQemuOffers)
{
    for (const Case &c : kCases) {
        auto shift = shift_for_mips(c.mips);
        EXPECT_EQ(shift.value_or(-1), c.shift) << "--mips " << c.mips;
    }
}

bool has(const std::vector<std::string> &args, const std::string &word)
{
    return std::find(args.begin(), args.end(), word) != args.end();
}

// The word after `option`, or "" if there is none.
std::string value_of(const std::vector<std::string> &args, const std::string &option)
{
    auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? "" : it[1];
}

TEST(QemuCommand, PacedRunsAlignGuestTimeToTheHostClock)
{
    EXPECT_EQ(value_of(qemu_arguments("blink.elf", 7), "-icount"), "shift=7,align=on,sleep=on");
}

// Without a guest-clock timer QEMU runs the guest in slices of 2^31 ns,
// and loses the pace from the second slice on: a tick on the guest clock
// must cut the slices short on every paced run, fast or slow.
TEST(QemuCommand, PacedRunsHaveATickOnTheGuestClock)
{
    for (int shift : {kMinShift, kDefaultShift, kMaxShift}) {
        auto args = qemu_arguments("blink.elf", shift);
        EXPECT_EQ(value_of(args, "-object"),
                  "filter-buffer,id=pace-tick,netdev=pace,interval=" + std::to_string(kPaceTickUs))
            << "shift " << shift;
        EXPECT_EQ(value_of(args, "-nic"), "user,model=imx.enet,restrict=on,id=pace") << "shift " << shift;
    }
    EXPECT_LE(kPaceTickUs, 100000);  // a slice is re-synced at least ten times a second
}

TEST(QemuCommand, FlatOutHasNoIcountAndNoTick)
{
    auto args = qemu_arguments("blink.elf", std::nullopt);
    EXPECT_FALSE(has(args, "-icount"));
    EXPECT_FALSE(has(args, "-object"));
    EXPECT_TRUE(has(args, "mcimx6ul-evk"));
    EXPECT_TRUE(has(args, "blink.elf"));
}

// Register reads would double the log, and with it how soon a stopped
// viewer's pipe fills and stalls QEMU; the viewer follows writes only.
TEST(QemuCommand, LogsRegisterWritesButNoReads)
{
    for (std::optional<int> shift : {std::optional<int>(kDefaultShift), std::optional<int>()})
        EXPECT_EQ(value_of(qemu_arguments("blink.elf", shift), "-d"),
                  "trace:memory_region_ops_write,unimp,guest_errors,int");
}

} // namespace
