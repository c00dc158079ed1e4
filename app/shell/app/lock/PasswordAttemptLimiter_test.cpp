/*
 * Checks how the wait after wrong password entries grows, how passing time ends it, and how the
 * count is stored per profile. The fixture installs a manual clock in place of the current one, so
 * waits pass by advancing that clock instead of sleeping. One test reads the static step function;
 * the others drive limiters through failures and successes and read the count and the remaining
 * wait back.
 */
#include "app/shell/app/lock/PasswordAttemptLimiter.h"

#include <gtest/gtest.h>

#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

class PasswordAttemptLimiterTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The installed clock is saved before it is replaced, because TearDown has to put the same
        // one back for later tests.
        previous_ = fnd::Clock::installed();
        fnd::Clock::install(clock_);
    }
    void TearDown() override {
        fnd::Clock::install(previous_);
        SettingsTest::TearDown();
    }
    static void failTimes(PasswordAttemptLimiter& limiter, int times) {
        for (int i = 0; i < times; ++i) {
            limiter.recordFailure();
        }
    }

    std::shared_ptr<fnd::ManualClock> clock_ = std::make_shared<fnd::ManualClock>();
    std::shared_ptr<fnd::Clock> previous_;
};

TEST_F(PasswordAttemptLimiterTest, WaitGrowsFromTheFourthWrongEntryUpToFiveMinutes) {
    struct Case {
        int64_t failures;
        double wait;
    };
    // From the fourth failure the wait is 2^(n-4) seconds: 12 gives 2^8 = 256, while 13 would give
    // 512 and is held at 300.
    const Case cases[] = {{0, 0},    {1, 0},    {3, 0},    {4, 1},    {5, 2},     {6, 4},
                          {11, 128}, {12, 256}, {13, 300}, {40, 300}, {1000, 300}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PasswordAttemptLimiter::waitAfterFailures(c.failures), c.wait)
            << c.failures;
    }
}

TEST_F(PasswordAttemptLimiterTest, ChecksAreRefusedUntilTheWaitHasPassed) {
    PasswordAttemptLimiter limiter("A");
    failTimes(limiter, 3);
    EXPECT_TRUE(limiter.canAttempt());
    limiter.recordFailure();
    EXPECT_EQ(limiter.failureCount(), 4);
    EXPECT_DOUBLE_EQ(limiter.secondsUntilNextAttempt(), 1);
    clock_->advance(0.5);
    EXPECT_FALSE(limiter.canAttempt());
    // The second half second lands exactly on the end of the wait, where an attempt is already
    // allowed.
    clock_->advance(0.5);
    EXPECT_TRUE(limiter.canAttempt());

    limiter.recordFailure();
    EXPECT_DOUBLE_EQ(limiter.secondsUntilNextAttempt(), 2);
    // A clock set back behind the last wrong entry does not end the wait early.
    clock_->setNow(clock_->now().addingTimeInterval(-60));
    EXPECT_DOUBLE_EQ(limiter.secondsUntilNextAttempt(), 2);
}

TEST_F(PasswordAttemptLimiterTest, CountIsKeptPerProfileAcrossLimitersAndClearedBySuccess) {
    {
        // The inner scope destroys this limiter, so the count read below cannot come from its
        // memory.
        PasswordAttemptLimiter first("A");
        failTimes(first, 5);
    }
    // A new screen (or a new start) reads the same count back.
    PasswordAttemptLimiter again("A");
    EXPECT_EQ(again.failureCount(), 5);
    EXPECT_DOUBLE_EQ(again.secondsUntilNextAttempt(), 2);
    PasswordAttemptLimiter other("B");
    EXPECT_EQ(other.failureCount(), 0);
    EXPECT_TRUE(other.canAttempt());

    again.recordSuccess();
    EXPECT_EQ(PasswordAttemptLimiter("A").failureCount(), 0);
    EXPECT_TRUE(PasswordAttemptLimiter("A").canAttempt());
}

}  // namespace
}  // namespace orv
