// The veneer holds main's absolute address: a copy of the image started at
// another address still arrives at main at its link-time address.
#include <gtest/gtest.h>

#include "runner.h"

namespace bench {
namespace {

constexpr uint32_t kCopyAt = 0x87A00000u;
constexpr uint32_t kShift = kCopyAt - kImageBase;

TEST(Relocation, CopyElsewhereStillReachesLinkTimeMain) {
    Bench b(image_path(), kCopyAt);
    b.hooks.watch("__start", kShift, "__start@copy");
    b.hooks.watch("__main_from_arm", kShift, "veneer@copy");
    b.hooks.watch("main", kShift, "main@copy");
    b.hooks.on_call([&](const Call& c) {
        if (c.fn == "main" || c.fn == "main@copy") b.core.request_stop();
    });
    Handover h;
    h.start = kCopyAt;
    h.budget = 100;
    RunResult r = run_from_reset(b, h);
    ASSERT_EQ(r.end, RunResult::End::StoppedByBench) << r.describe();
    EXPECT_EQ(b.hooks.count("__start@copy"), 1u);
    EXPECT_EQ(b.hooks.count("veneer@copy"), 1u);
    EXPECT_EQ(b.hooks.count("main@copy"), 0u);
    ASSERT_EQ(b.hooks.count("main"), 1u);
    const Call m = b.hooks.calls_of("main")[0];  // a copy: calls_of returns a new vector
    EXPECT_EQ(m.pc, b.entry_of("main"));
    EXPECT_NE(m.cpsr & kCpsrT, 0u) << "main entered in ARM state";
    EXPECT_EQ(m.sp, 0x80200000u);
}

}  // namespace
}  // namespace bench
