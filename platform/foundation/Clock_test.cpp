#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/HoldingClock.h"

namespace fnd {
namespace {

// A thread reading the time keeps the clock it asked alive: another clock installed meanwhile
// (as each test's environment does when it ends, while a worker may still be inside the old
// clock) never ends a clock under its caller.
TEST(ClockTest, AClockIsNeverDestroyedUnderACaller) {
    auto clock = std::make_shared<testing::HoldingClock>();
    const auto destroyedInUse = clock->destroyedInUse();
    std::weak_ptr<testing::HoldingClock> weak = clock;
    Clock::install(clock);
    std::thread reader([] { (void)Date::now(); });
    EXPECT_TRUE(clock->waitForCaller());
    Clock::install(nullptr);
    clock.reset();
    EXPECT_FALSE(destroyedInUse->load());
    if (auto held = weak.lock()) {
        held->release();
    }
    reader.join();
    EXPECT_FALSE(destroyedInUse->load());
    EXPECT_TRUE(weak.expired());
}

// Reads the time when the process ends, as an object destroyed at exit (or a thread still
// running then) may.
struct TimeReadAtExit {
    ~TimeReadAtExit() {
        if (!(Date::now().timeIntervalSince1970() > 0)) {
            std::_Exit(3);
        }
    }
};

// Made before the process first asks for the time, so that it ends after everything made
// later: the clocks must still answer then.
TEST(ClockTest, DISABLED_TimeIsReadWhileTheProcessEnds) {
    static TimeReadAtExit reader;
    EXPECT_GT(Date::now().timeIntervalSince1970(), 0);
    Clock::install(std::make_shared<ManualClock>());
    EXPECT_EQ(Date::now(), Date(1'700'000'000.0));
    Clock::install(nullptr);
    EXPECT_GT(Date::now().timeIntervalSince1970(), 0);
}

TEST(ClockTest, TimeCanBeReadWhileTheProcessEnds) {
    testing::ChildTestProcess child("ClockTest.DISABLED_TimeIsReadWhileTheProcessEnds", {});
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.wait());
}

}  // namespace
}  // namespace fnd
