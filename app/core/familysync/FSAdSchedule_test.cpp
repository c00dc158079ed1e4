/*
 * Checks the introduction's schedule through the real settings, using fixed moments instead of the
 * clock. One test runs a table of switch, last showing and current moment against the expected
 * answer; the other follows a single showing through to the next due moment. Both set a named time
 * zone, so stored dates and day counts are exercised away from UTC.
 */
#include "app/core/familysync/FSAdSchedule.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::atOffset;
using fnd::testing::utc;

constexpr double kHour = 3600;
constexpr double kDay = 86400;

class FSAdScheduleTest : public testing::SettingsTest {
protected:
    void switchICloud(bool on) {
        AppWideSettings::setUseiCloudFromUserDefaults(on);
        // Drained so that work waiting on the main queue is done before the test reads the
        // settings.
        fnd::testing::drainMainQueue();
    }
};

// Due only while iCloud sync is on, and then when never shown or shown 20 whole days of
// 86,400 seconds ago; the days are not calendar days, so 20 calendar days over the spring
// change in Berlin are 19 days and 23 hours, and not enough.
TEST_F(FSAdScheduleTest, DueWhileICloudIsOnOnceTwentyWholeDaysHavePassed) {
    struct Case {
        const char* name;
        bool iCloud;
        // Empty stands for an introduction that was never shown.
        std::optional<fnd::Date> shown;
        fnd::Date now;
        bool due;
    };
    const fnd::Date now = utc(2024, 6, 1, 12);
    // The rows close in on the limit from both sides. In the last two, noon on 20 March at +1 is
    // 11:00 UTC; noon on 9 April at +2 is 10:00 UTC, an hour short, while 13:00 is 11:00 UTC,
    // exactly 20 days.
    const std::vector<Case> cases = {
        {"iCloud off, never shown", false, std::nullopt, now, false},
        {"iCloud off, shown long ago", false, now.addingTimeInterval(-90 * kDay), now, false},
        {"never shown", true, std::nullopt, now, true},
        {"shown just now", true, now, now, false},
        {"19 days 23 hours", true, now.addingTimeInterval(-(19 * kDay + 23 * kHour)), now, false},
        {"a second short of 20 days", true, now.addingTimeInterval(-(20 * kDay - 1)), now, false},
        {"20 days", true, now.addingTimeInterval(-20 * kDay), now, true},
        {"45 days", true, now.addingTimeInterval(-45 * kDay), now, true},
        {"20 calendar days over the clock change", true, atOffset(1, 2024, 3, 20, 12),
         atOffset(2, 2024, 4, 9, 12), false},
        {"20 days and an hour over the clock change", true, atOffset(1, 2024, 3, 20, 12),
         atOffset(2, 2024, 4, 9, 13), true},
    };
    fnd::testing::DateEnvironment berlin("Europe/Berlin", "en_US");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switchICloud(c.iCloud);
        if (c.shown) {
            FamilySyncSettings::setLastShowAdDate(*c.shown);
        } else {
            // Removes the date an earlier row stored, since the rows share one settings store.
            SettingsStores::set(FamilySyncSettings::kLastShowAdDate, std::nullopt);
        }
        EXPECT_EQ(FSAdSchedule::needShowBeforeSync(c.now), c.due);
    }
}

// Showing the introduction starts the 20 days again, and records that it was shown.
TEST_F(FSAdScheduleTest, ShowingStartsTheTwentyDaysAgain) {
    fnd::testing::DateEnvironment tokyo("Asia/Tokyo", "en_US");
    switchICloud(true);
    const fnd::Date first = utc(2024, 1, 1, 8);
    FamilySyncSettings::setLastShowAdDate(first);
    const fnd::Date later = first.addingTimeInterval(25 * kDay);
    ASSERT_TRUE(FSAdSchedule::needShowBeforeSync(later));
    // Storing a date alone leaves the flag unset, so the true value below must come from didShow.
    EXPECT_FALSE(FamilySyncSettings::isParseAdShowed());

    FSAdSchedule::didShow(later);
    EXPECT_TRUE(FamilySyncSettings::isParseAdShowed());
    // Tokyo is nine hours ahead of UTC, so a conversion applied only on writing or only on reading
    // would show up here.
    EXPECT_EQ(FamilySyncSettings::lastShowAdDate(), later);
    // Already 44 days after the first showing, so false proves that the count restarted from the
    // later one.
    EXPECT_FALSE(FSAdSchedule::needShowBeforeSync(later.addingTimeInterval(19 * kDay)));
    EXPECT_TRUE(FSAdSchedule::needShowBeforeSync(later.addingTimeInterval(20 * kDay)));
}

}  // namespace
}  // namespace orv
