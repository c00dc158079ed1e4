// The request-time keeper on the manual clock, over a settings store that records its calls.

#include <gtest/gtest.h>

#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

using testing::RecordingCountdown;
using testing::RecordingDefaults;

// Every stored time is written relative to this moment. At this size neighbouring doubles lie
// about 2.4e-7 apart, so an offset like 180.001 is rounded on the way in.
constexpr double kNow = 1'800'000'000;
constexpr const char* kKey = "EmailCodeRequestTimeKey-pat@example.com-user-1";

// Each test gets a manual clock standing at kNow, an empty store and a manager wired to both.
// Tests put a request time straight into the store's values, which leaves the store's record of
// calls untouched.
class DeliveryCodeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope_.clock()->setNow(fnd::Date(kNow));
        manager_ = std::make_shared<OVCDeliveryCodeManager>();
        manager_->setUserDefaults(store_);
        manager_->setRequestTimeKey(std::string(kKey));
        // The manager keeps the delegate weakly, so the fixture's own reference is what keeps the
        // recorder alive.
        manager_->setUiDelegate(countdown_);
    }
    // A request made `elapsed` seconds ago.
    void requestedAgo(double elapsed) { store_->values[kKey] = fnd::Value(kNow - elapsed); }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<RecordingDefaults> store_ = std::make_shared<RecordingDefaults>();
    std::shared_ptr<RecordingCountdown> countdown_ = std::make_shared<RecordingCountdown>();
    // Declared last and so released first, while the clock, store and recorder it uses still
    // exist.
    std::shared_ptr<OVCDeliveryCodeManager> manager_;
};

TEST_F(DeliveryCodeManagerTest, TheTimingFollowsTheTimeSinceTheRequest) {
    struct Case {
        const char* name;
        std::optional<double> elapsed;  // none: nothing stored
        bool expired;
        bool resendBlocked;
        double timeLeft;
        double allowedResendAt;
    };
    // The rows sit on both sides of each limit. The resend window is half open: 59.5 blocks and 60
    // does not. Expiry needs strictly more than 180, so 180 itself still counts as valid. A
    // request 30 s in the future is neither expired nor blocking, yet its allowed date is its own
    // time plus 60, that is kNow + 90.
    const Case cases[] = {
        {"nothing stored", std::nullopt, true, false, 0, kNow},
        {"at the request", 0, false, true, 0, kNow + 60},
        {"just now", 0.5, false, true, 0.5, kNow + 59.5},
        {"within the window", 59.5, false, true, 59.5, kNow + 0.5},
        {"the window's end", 60, false, false, 60, kNow},
        {"waiting", 120, false, false, 120, kNow - 60},
        {"180 s", 180, false, false, 180, kNow - 120},
        {"just past 180 s", 180.001, true, false, 180.001, kNow - 120.001},
        {"a time in the future", -30, false, false, -30, kNow + 90},
    };
    for (const Case& c : cases) {
        store_->values.clear();
        if (c.elapsed) requestedAgo(*c.elapsed);
        EXPECT_EQ(manager_->isExpiredOldRequest(), c.expired) << c.name;
        EXPECT_EQ(manager_->isResendTimerActive(), c.resendBlocked) << c.name;
        // The tolerance of 1e-6 absorbs the rounding of fractional times near kNow.
        EXPECT_NEAR(manager_->resendCodeTimeLeft(), c.timeLeft, 1e-6) << c.name;
        EXPECT_NEAR(manager_->allowedResendDate().timeIntervalSince1970(), c.allowedResendAt, 1e-6) << c.name;
    }
}

TEST_F(DeliveryCodeManagerTest, TheCountdownTicksOnceASecondAndEndsAfterShowingTwoSeconds) {
    struct Case {
        double elapsed;
        std::vector<std::string> first;  // what the start shows
        const char* last;                // the last text before the label hides
        int ticks;                       // seconds until it hides
    };
    // The count starts at 60 minus the elapsed time and ends on the tick that brings it to 1 or
    // less. From 50 that is tick 49, and the last text is 2. From 59.5 it is tick 59, after 1.5
    // was shown as 00:01. From 0.5 the first tick ends it. The leading "hide" comes from the stop
    // that precedes each start.
    const Case cases[] = {
        {10, {"hide", "00:50", "show"}, "00:02", 49},
        {0.5, {"hide", "00:59", "show"}, "00:01", 59},
        {59.5, {"hide", "00:00", "show"}, "00:00", 1},
    };
    for (const Case& c : cases) {
        countdown_->calls.clear();
        requestedAgo(c.elapsed);
        manager_->startResendCodeTimerIfNeeds();
        ASSERT_EQ(countdown_->calls, c.first) << c.elapsed;
        ASSERT_TRUE(manager_->resendCodeTimer());
        // Stops one second short of the end, so the last text and the live timer can be checked
        // before the final tick.
        for (int second = 1; second < c.ticks; ++second) ui::testing::advance(1);
        EXPECT_EQ(countdown_->lastText(), c.last) << c.elapsed;
        EXPECT_TRUE(manager_->resendCodeTimer()) << "still counting";
        ui::testing::advance(1);
        EXPECT_EQ(countdown_->calls.back(), "hide") << c.elapsed;
        EXPECT_FALSE(manager_->resendCodeTimer());
        // Stopping resets the count to 0, whatever the last tick left: 0.5 in the second row, -0.5
        // in the third.
        EXPECT_EQ(manager_->localTime(), 0);
        // A whole-second count reaches exactly 1 and hides before the label is updated, so 00:01
        // needs a fraction such as 1.5.
        EXPECT_EQ(std::count(countdown_->calls.begin(), countdown_->calls.end(), "00:01"),
                  std::string(c.last) == "00:01" ? 1 : 0)
            << "00:01 shows only when the count started between whole seconds";
        const size_t shown = countdown_->calls.size();
        ui::testing::advance(5);
        EXPECT_EQ(countdown_->calls.size(), shown) << "no tick after the end";
        // The advances moved the clock, 54 s in the first row, while requestedAgo counts from
        // kNow. Without the reset the second row would start with 54.5 s elapsed instead of 0.5.
        scope_.clock()->setNow(fnd::Date(kNow));
    }
}

// Nothing stored, the exact end of the window and a future time all take the stop branch, which
// hides the label even when no timer was running.
TEST_F(DeliveryCodeManagerTest, OutsideTheWindowTheStartOnlyAllowsResending) {
    for (const std::optional<double> elapsed : {std::optional<double>(), std::optional<double>(60.0),
                                                std::optional<double>(-30.0)}) {
        store_->values.clear();
        if (elapsed) requestedAgo(*elapsed);
        countdown_->calls.clear();
        manager_->startResendCodeTimerIfNeeds();
        EXPECT_EQ(countdown_->calls, std::vector<std::string>{"hide"});
        EXPECT_FALSE(manager_->resendCodeTimer());
    }
    // Mid-countdown, a forced tick tells a newly shown screen the current text.
    requestedAgo(30);
    manager_->startResendCodeTimerIfNeeds();
    // A forced tick takes a full second off the count without the clock moving, so 30 becomes 29.
    manager_->forceNotifyTimeLeft();
    EXPECT_EQ(countdown_->calls.back(), "00:29");
    // This stops the count only because the window is still open, 30 s after the request.
    manager_->stopResendCodeTimerIfNeeds();
    EXPECT_EQ(countdown_->calls.back(), "hide");
    EXPECT_FALSE(manager_->resendCodeTimer());
}

TEST_F(DeliveryCodeManagerTest, EveryWriteIsSynchronisedAndANilKeyStoresNothing) {
    // A quarter of a second is exact in binary, so the saved time can be compared without a
    // tolerance.
    ui::testing::advance(12.25);
    manager_->saveRequestTime();
    EXPECT_DOUBLE_EQ(manager_->requestTimeInterval(), kNow + 12.25);
    manager_->removeRequestTime();
    EXPECT_EQ(manager_->requestTimeInterval(), 0);
    // The reads between the two writes leave no entry; the list proves that each change is
    // followed by its own synchronize.
    EXPECT_EQ(store_->calls, (std::vector<std::string>{std::string("set ") + kKey, "synchronize",
                                                       std::string("remove ") + kKey, "synchronize"}));

    store_->calls.clear();
    // A value stays under the old key, so the checks below show that the manager ignores it once
    // its key is gone.
    requestedAgo(10);
    manager_->setRequestTimeKey(std::nullopt);
    manager_->saveRequestTime();
    manager_->removeRequestTime();
    EXPECT_TRUE(store_->calls.empty());
    EXPECT_TRUE(manager_->isExpiredOldRequest()) << "without a key nothing is stored";
    EXPECT_EQ(manager_->resendCodeTimeLeft(), 0);
    // With no key the answer is the current time, which still includes the 12.25 s advanced above.
    EXPECT_EQ(manager_->allowedResendDate().timeIntervalSince1970(), kNow + 12.25);
    // A value of another type reads as nothing stored.
    manager_->setRequestTimeKey(std::string(kKey));
    store_->values[kKey] = fnd::Value("yesterday");
    EXPECT_TRUE(manager_->isExpiredOldRequest());
}

TEST(OVCDeliveryCodeManager, TimesReadAsMinutesAndSeconds) {
    // Fractions are floored, never rounded up, and minutes wrap at the hour: 3600 s is 60 minutes,
    // and 60 % 60 gives 00:00.
    const std::pair<double, const char*> cases[] = {
        {60, "01:00"}, {59.5, "00:59"}, {0, "00:00"}, {0.99, "00:00"}, {61, "01:01"}, {3599, "59:59"}, {3600, "00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(OVCDeliveryCodeManager::timeIntervalToString(seconds), text) << seconds;
    }
}

}  // namespace
}  // namespace orv
