#include "platform/foundation/TimerScheduler.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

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

// The shut-down is for the end of the process and lasts for it: each case runs in a child
// process, which ends with 0 when the scheduler behaved.
TEST(TimerSchedulerDeathTest, AfterTheShutDownNoTaskFiresAndTheOneFiringHasEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace std::chrono_literals;
    // A task waiting at the shut-down, and one scheduled after it, never fire.
    EXPECT_EXIT(
        {
            static std::atomic<int> fired{0};
            auto& timers = TimerScheduler::shared();
            timers.schedule(0.2, [] { ++fired; });
            timers.shutDown();
            timers.schedule(0.0, [] { ++fired; });
            std::this_thread::sleep_for(400ms);
            std::_Exit(fired == 0 && timers.pendingCount() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A task the timer thread is firing has finished when the shut-down returns.
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{false};
            static std::atomic<bool> finished{false};
            auto& timers = TimerScheduler::shared();
            timers.schedule(0.0, [] {
                started = true;
                std::this_thread::sleep_for(300ms);
                finished = true;
            });
            while (!started) {
                std::this_thread::sleep_for(1ms);
            }
            timers.shutDown();
            std::_Exit(finished ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fnd::detail
