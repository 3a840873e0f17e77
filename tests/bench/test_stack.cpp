// Stack use of the whole image from reset: bounded depth during set-up and
// in the loop, 8-byte aligned SP at every call, nothing at or above the top.
#include <gtest/gtest.h>

#include "blink_run.h"

namespace bench {
namespace {

TEST(Stack, AtMost48BytesDuringSetUp) {
    const BlinkRun& r = blink_run();
    ASSERT_EQ(r.result.end, RunResult::End::StoppedByBench) << r.result.describe();
    EXPECT_LE(r.setup_stack, 48u);
    EXPECT_GT(r.setup_stack, 0u);
}

TEST(Stack, AtMost40BytesInTheLoop) {
    const BlinkRun& r = blink_run();
    ASSERT_EQ(r.result.end, RunResult::End::StoppedByBench) << r.result.describe();
    EXPECT_LE(r.loop_stack, 40u);
}

// The entry hooks stop the run on a misaligned SP; this shows that every
// call was seen and aligned. The run stops at the entry of the fourth
// led_off, so the calls cover set-up and three blink cycles; how many calls
// those are is for the blink-loop tests to say.
TEST(Stack, SpIsAMultipleOf8AtEveryCall) {
    const BlinkRun& r = blink_run();
    ASSERT_EQ(r.result.end, RunResult::End::StoppedByBench) << r.result.describe();
    ASSERT_FALSE(r.calls.empty()) << "no function entry was seen";
    for (const auto& c : r.calls) {
        ASSERT_EQ(c.sp % 8, 0u) << c.fn;
        ASSERT_LE(c.sp, kStackTop) << c.fn;
    }
    EXPECT_EQ(r.calls.front().fn, "main");
    EXPECT_EQ(r.calls.front().sp, kStackTop);
}

}  // namespace
}  // namespace bench
