/*
 * Checks that one calendar object is shared, that its locale and zone follow the application's
 * settings, and that its lock can be replaced but not removed. A last test reads the calendar from
 * a second thread while the first keeps switching its locale.
 */
#include "app/core/foundation/dates/OVCalendar.h"

#include <atomic>
#include <thread>

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

using testing::atOffset;

class OVCalendarTest : public testing::DatesTest {};

TEST_F(OVCalendarTest, OneCalendarWhoseLocaleFollowsTheFormatterLocale) {
    auto calendar = OVCalendar::cachedCurrentCalendar();
    EXPECT_EQ(OVCalendar::cachedCurrentCalendar(), calendar);
    EXPECT_EQ(calendar->locale().localeIdentifier(), "en_US");
    EXPECT_EQ(calendar->firstWeekday(), 1);
    EXPECT_EQ(calendar->timeZone().name(), "Europe/Berlin");

    setAppLocale("de_DE");
    setZone("America/New_York");
    EXPECT_EQ(OVCalendar::cachedCurrentCalendar()->locale().localeIdentifier(), "de_DE");
    // The pointer fetched before the switch shows the change, because the shared object itself is
    // updated: weeks now start on Monday (2) instead of Sunday (1).
    EXPECT_EQ(calendar->firstWeekday(), 2);
    EXPECT_EQ(calendar->timeZone().name(), "America/New_York");
}

TEST_F(OVCalendarTest, LockIsKeptWithTheCalendar) {
    auto lock = OVCalendar::lock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(OVCalendar::lock(), lock);
    auto replacement = std::make_shared<std::mutex>();
    OVCalendar::setLock(replacement);
    EXPECT_EQ(OVCalendar::lock(), replacement);
    OVCalendar::setLock(nullptr);  // ignored: the calendar always has a lock
    EXPECT_EQ(OVCalendar::lock(), replacement);
}

TEST_F(OVCalendarTest, ReadsStayConsistentWhileTheLocaleChanges) {
    const fnd::Date sunday = atOffset(1, 2024, 3, 10, 15);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            const auto start =
                OVCalendar::cachedCurrentCalendar()->components(fnd::CalendarUnitDay, sunday).day;
            // The locale moves week boundaries but not the day of the month, so 10 is right under
            // both locales.
            if (start != 10)
                ++wrong;
        }
    });
    for (int i = 0; i < 200; ++i)
        setAppLocale(i % 2 ? "de_DE" : "en_US"), OVCalendar::cachedCurrentCalendar();
    // The reader loops until this flag is set, so it must come before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orv
