#include "platform/foundation/TimerScheduler.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace fnd::detail {
namespace {

using SteadyClock = std::chrono::steady_clock;

TEST(TimerSchedulerTest, DeadlineNeverOverflowsIntoThePast) {
    const auto now = SteadyClock::now();
    const auto farthest = SteadyClock::time_point::max();
    const auto after = [&](double seconds) {
        return now + std::chrono::duration_cast<SteadyClock::duration>(
                         std::chrono::duration<double>(seconds));
    };
    const struct {
        const char* name;
        double seconds;
        SteadyClock::time_point expected;
    } cases[] = {
        {"no delay", 0.0, now},
        {"negative", -5.0, now},
        {"not a number", std::nan(""), now},
        {"a second and a half", 1.5, after(1.5)},
        {"about 31 years", 1e9, after(1e9)},
        {"about 317 years", 1e10, farthest},
        {"far beyond the clock", 1e300, farthest},
        {"infinite", std::numeric_limits<double>::infinity(), farthest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(steadyDeadline(now, c.seconds), c.expected);
    }
    // Close to the end of the clock's range a short delay saturates too.
    const auto late = farthest - std::chrono::seconds(1);
    EXPECT_EQ(steadyDeadline(late, 2.0), farthest);
    EXPECT_EQ(steadyDeadline(late, 0.5), late + std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace fnd::detail
