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

TEST(QemuCommand, PacedRunsAlignGuestTimeToTheHostClock)
{
    auto args = qemu_arguments("blink.elf", 7);
    auto icount = std::find(args.begin(), args.end(), "-icount");
    ASSERT_NE(icount, args.end());
    ASSERT_NE(icount + 1, args.end());
    EXPECT_EQ(icount[1], "shift=7,align=on,sleep=on");
}

TEST(QemuCommand, FlatOutHasNoIcount)
{
    auto args = qemu_arguments("blink.elf", std::nullopt);
    EXPECT_FALSE(has(args, "-icount"));
    EXPECT_TRUE(has(args, "mcimx6ul-evk"));
    EXPECT_TRUE(has(args, "blink.elf"));
}

} // namespace
