#include "app/core/foundation/dates/OVWallTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

using fnd::Date;
using fnd::testing::utc;

constexpr uint64_t kFields = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                             fnd::CalendarUnitHour | fnd::CalendarUnitMinute |
                             fnd::CalendarUnitSecond;

class OVWallTimeTest : public testing::DatesTest {};

// Every 97 minutes over three years, in a zone with daylight saving and one without: the fields
// of an instant are the calendar's, and the instant of those fields (and of the same fields a
// day and a month on, carried over) is the calendar's whenever the wall time answers, which is
// everywhere but the two days either side of a clock change.
TEST_F(OVWallTimeTest, AnswersAreTheCalendarsAndComeEverywhereButNearClockChanges) {
    for (const char* name : {"Europe/Berlin", "Asia/Kolkata"}) {
        SCOPED_TRACE(name);
        setZone(name);
        const auto calendar = fnd::Calendar::currentCalendar();
        auto wallTime = OVWallTime::forCalendar(*calendar);
        ASSERT_TRUE(wallTime.has_value());
        const fnd::TimeZone zone = *fnd::TimeZone::timeZoneWithName(name);
        int unanswered = 0;
        for (double t = utc(2023, 1, 1).timeIntervalSince1970();
             t < utc(2026, 1, 1).timeIntervalSince1970(); t += 97 * 60) {
            const auto instant = static_cast<int64_t>(t);
            const auto fields = wallTime->fieldsOf(instant);
            ASSERT_TRUE(fields.has_value());
            const fnd::DateComponents c = calendar->components(kFields, Date(t));
            ASSERT_EQ(fields->year, *c.year);
            ASSERT_EQ(fields->month, *c.month);
            ASSERT_EQ(fields->day, *c.day);
            ASSERT_EQ(fields->hour, *c.hour);
            ASSERT_EQ(fields->minute, *c.minute);
            ASSERT_EQ(fields->second, *c.second);
            for (const auto& [days, months] : {std::pair{0, 0}, {1, 0}, {0, 1}, {31, 0}}) {
                OVWallTime::Fields moved = *fields;
                moved.day += days;
                moved.month += months;
                fnd::DateComponents built = c;
                built.day = *c.day + days;
                built.month = *c.month + months;
                const Date expected = *calendar->dateFromComponents(built);
                const auto answer = wallTime->instantOf(moved);
                if (answer) {
                    ASSERT_EQ(static_cast<double>(*answer), expected.timeIntervalSince1970())
                        << "from " << instant << " by " << days << " days, " << months << " months";
                    continue;
                }
                // Unanswered only close to a change of offset.
                const auto period = zone.offsetPeriodContaining(expected);
                ASSERT_TRUE(period.has_value());
                const double nearest =
                    std::fmin(period->start ? expected.timeIntervalSinceDate(*period->start) : 1e18,
                              period->end ? period->end->timeIntervalSinceDate(expected) : 1e18);
                ASSERT_LE(nearest, double(OVWallTime::kClearance) + 86400) << instant;
                ++unanswered;
            }
        }
        if (std::string(name) == "Asia/Kolkata") {
            EXPECT_EQ(unanswered, 0);
        }
    }
}

// Carrying over as a lenient calendar does, and nothing outside the Gregorian years it knows
// or for a calendar that counts years otherwise.
TEST_F(OVWallTimeTest, CarriesOverAndKnowsItsLimits) {
    const struct {
        OVWallTime::Fields in;
        OVWallTime::Fields out;
    } cases[] = {
        {{2023, 2, 31, 10, 0, 0}, {2023, 3, 3, 10, 0, 0}},
        {{2024, 2, 30, 0, 0, 0}, {2024, 3, 1, 0, 0, 0}},
        {{2022, 14, 29, 0, 0, 0}, {2023, 3, 1, 0, 0, 0}},
        {{2023, 14, 29, 0, 0, 0}, {2024, 2, 29, 0, 0, 0}},
        {{2023, 0, 1, 0, 0, 0}, {2022, 12, 1, 0, 0, 0}},
        {{2023, 1, 0, 23, 59, 59}, {2022, 12, 31, 23, 59, 59}},
        {{2100, 2, 29, 0, 0, 0}, {2100, 3, 1, 0, 0, 0}},
        {{2000, 2, 29, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
        {{2023, 12, 31, 24, 0, 60}, {2024, 1, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        const auto out = OVWallTime::normalized(c.in);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->year, c.out.year);
        EXPECT_EQ(out->month, c.out.month);
        EXPECT_EQ(out->day, c.out.day);
        EXPECT_EQ(out->hour, c.out.hour);
        EXPECT_EQ(out->minute, c.out.minute);
        EXPECT_EQ(out->second, c.out.second);
    }
    EXPECT_FALSE(OVWallTime::normalized({1582, 10, 15, 0, 0, 0}).has_value());
    EXPECT_FALSE(OVWallTime::normalized({9999, 13, 1, 0, 0, 0}).has_value());
    EXPECT_FALSE(OVWallTime::normalized({2024, int64_t(1) << 50, 1, 0, 0, 0}).has_value());

    const auto calendar = fnd::Calendar::calendarWithIdentifier("japanese");
    ASSERT_NE(calendar, nullptr);
    EXPECT_FALSE(OVWallTime::forCalendar(*calendar).has_value());
}

}  // namespace
}  // namespace orv
