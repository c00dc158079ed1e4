#include "platform/ui/MainLoopSpan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// A run for a span of the manual clock moves it by the span and runs what fell due within it
// (delayed calls and delayed main-queue tasks), nothing due later; it may be nested in a task.
TEST(MainLoopSpanTest, ARunForASpanMovesTheManualClockAndRunsWhatFellDue) {
    testing::EnvironmentScope scope;
    auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
    ASSERT_TRUE(clock);
    std::vector<std::string> calls;
    int target = 0;
    DelayedPerform::perform(&target, 0.5, [&] { calls.push_back("soon"); });
    fnd::DispatchQueue::main().asyncAfter(2.0, [&] { calls.push_back("later"); });
    fnd::DispatchQueue::main().async([&] {
        calls.push_back("outer");
        const fnd::Date before = clock->now();
        runMainLoopFor(1.0);
        calls.push_back(clock->now().timeIntervalSinceDate(before) == 1.0 ? "moved" : "not moved");
    });
    testing::runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "soon", "moved"}));
    testing::advance(1.0);
    EXPECT_EQ(calls.back(), "later");
}

}  // namespace
}  // namespace ui
