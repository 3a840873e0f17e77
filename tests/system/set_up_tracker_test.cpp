// The set-up a pass asks for: every clock gate on, both pads routed to
// GPIO4 and both pins made outputs, all before the pins' first blink.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "set_up_tracker.h"

namespace {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// The image's own set-up, in its order: gates, then each pad, its pin's
// direction (red, then both) and level.
const Writes kFullSetUp = {
    {0x020C4068, 0xFFFFFFFF}, {0x020C406C, 0xFFFFFFFF}, {0x020C4070, 0xFFFFFFFF},
    {0x020C4074, 0xFFFFFFFF}, {0x020C4078, 0xFFFFFFFF}, {0x020C407C, 0xFFFFFFFF},
    {0x020C4080, 0xFFFFFFFF},
    {0x020E0190, 5}, {0x020A8004, 0x40},
    {0x020E0194, 5}, {0x020A8004, 0xC0},
};

Writes with(Writes writes, const Writes &more)
{
    writes.insert(writes.end(), more.begin(), more.end());
    return writes;
}

struct Case {
    const char *name;
    Writes before_blink;
    Writes after_blink;
    const char *missing;
};

const Case kCases[] = {
    {"Complete", kFullSetUp, {}, ""},
    {"NothingButTheBlink", {}, {},
     "CCGR0 not 0xFFFFFFFF, CCGR1 not 0xFFFFFFFF, CCGR2 not 0xFFFFFFFF, CCGR3 not 0xFFFFFFFF, "
     "CCGR4 not 0xFFFFFFFF, CCGR5 not 0xFFFFFFFF, CCGR6 not 0xFFFFFFFF, "
     "red pad NAND_DATA04 not routed to GPIO4, green pad NAND_DATA05 not routed to GPIO4, "
     "red pin not an output (GDIR bit 6), green pin not an output (GDIR bit 7)"},
    // each gate counts, the last one too; the last write to a register counts
    {"LastGateShort", with(kFullSetUp, {{0x020C4080, 0xFFFFFFFE}}), {}, "CCGR6 not 0xFFFFFFFF"},
    {"GreenBackToInput", with(kFullSetUp, {{0x020A8004, 0x40}}), {}, "green pin not an output (GDIR bit 7)"},
    {"RedPadOnAnotherFunction", with(kFullSetUp, {{0x020E0190, 0}}), {}, "red pad NAND_DATA04 not routed to GPIO4"},
    // SION (bit 4) adds an input path; the pad is still GPIO4's
    {"PadWithSion", with(kFullSetUp, {{0x020E0194, 0x15}}), {}, ""},
    // other registers, and words between the gates' addresses, change nothing
    {"OtherRegisters", with(kFullSetUp, {{0x020C4084, 0}, {0x020C406A, 0}, {0x020A8000, 0}, {0x020E0198, 0}}), {}, ""},
    // too late: the pins had already blinked
    {"SetUpAfterTheBlink", {}, kFullSetUp,
     "CCGR0 not 0xFFFFFFFF, CCGR1 not 0xFFFFFFFF, CCGR2 not 0xFFFFFFFF, CCGR3 not 0xFFFFFFFF, "
     "CCGR4 not 0xFFFFFFFF, CCGR5 not 0xFFFFFFFF, CCGR6 not 0xFFFFFFFF, "
     "red pad NAND_DATA04 not routed to GPIO4, green pad NAND_DATA05 not routed to GPIO4, "
     "red pin not an output (GDIR bit 6), green pin not an output (GDIR bit 7)"},
    {"UndoneAfterTheBlink", kFullSetUp, {{0x020A8004, 0}, {0x020C4068, 0}}, ""},
};

class SetUpTrackerTest : public ::testing::TestWithParam<Case> {};

TEST_P(SetUpTrackerTest, NamesWhatWasMissingAtTheFirstBlink)
{
    const Case &c = GetParam();
    SetUpTracker set_up;
    for (auto [addr, value] : c.before_blink)
        set_up.on_write(addr, value);
    EXPECT_EQ(set_up.missing(), "") << "judged before any blink";
    set_up.blink_started();
    for (auto [addr, value] : c.after_blink)
        set_up.on_write(addr, value);
    set_up.blink_started();  // a later blink changes nothing
    EXPECT_EQ(set_up.missing(), c.missing);
}

INSTANTIATE_TEST_SUITE_P(Writes, SetUpTrackerTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
