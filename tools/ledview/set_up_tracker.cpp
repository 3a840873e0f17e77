/*
 * Keeps the last value written to each clock gate, to both LED pad mux registers and to GPIO4's
 * direction register. blink_started then freezes them and lists each requirement those values
 * miss, separated by commas. Writes count only if on_write sees them before the first
 * blink_started.
 */
#include "set_up_tracker.h"

#include "pin_tracker.h"

namespace {

constexpr uint32_t kAllGatesOn = 0xFFFFFFFF;
// The low four bits of a pad's mux register select its function (MUX_MODE);
// bit 4 (SION) only adds an input path and leaves the pad on GPIO4.
constexpr uint32_t kMuxModeMask = 0xF;
constexpr uint32_t kMuxModeGpio = 5;

void add(std::string &list, const std::string &item)
{
    list += (list.empty() ? "" : ", ") + item;
}

} // namespace

void SetUpTracker::on_write(uint32_t addr, uint32_t value)
{
    if (blinked_)
        return;
    // Only word-aligned addresses inside the seven gates count. For example, 0x020C4070 fills
    // index 2, while the unaligned 0x020C4069 is ignored.
    if (addr >= kCcgr0 && addr < kCcgr0 + 4 * kClockGates && (addr - kCcgr0) % 4 == 0)
        gates_[(addr - kCcgr0) / 4] = value;
    else if (addr == kMuxNandData04)
        mux_red_ = value;
    else if (addr == kMuxNandData05)
        mux_green_ = value;
    else if (addr == kGpio4Gdir)
        gdir_ = value;
}

void SetUpTracker::blink_started()
{
    if (blinked_)
        return;
    blinked_ = true;
    for (int i = 0; i < kClockGates; ++i)
        if (gates_[i] != kAllGatesOn)
            add(missing_, "CCGR" + std::to_string(i) + " not 0xFFFFFFFF");
    if ((mux_red_ & kMuxModeMask) != kMuxModeGpio)
        add(missing_, "red pad NAND_DATA04 not routed to GPIO4");
    if ((mux_green_ & kMuxModeMask) != kMuxModeGpio)
        add(missing_, "green pad NAND_DATA05 not routed to GPIO4");
    if ((gdir_ & kRedBit) == 0)
        add(missing_, "red pin not an output (GDIR bit 6)");
    if ((gdir_ & kGreenBit) == 0)
        add(missing_, "green pin not an output (GDIR bit 7)");
}
