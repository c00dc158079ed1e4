/*
 * Checks how Calendar turns instants into calendar fields and back, adds units, measures ranges
 * and counts differences. Several tests loop over a table of cases whose instants are written with
 * the UTC offset in force on that day, so a case that spans a daylight-saving change has a
 * different offset on each side. `gregorian` fixes both the zone and the locale, which keeps
 * results independent of the defaults; the last two tests set the defaults through a
 * `DateEnvironment` instead.
 */
#include "platform/foundation/Calendar.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/DateTesting.h"

namespace fnd {
namespace {

using testing::atOffset;
using testing::utc;

// Both lookups are dereferenced without a check, so `zone` must be a name that resolves. The
// locale matters even where no text is formatted, because it supplies the first weekday.
std::shared_ptr<Calendar> gregorian(const char* zone, const char* locale = "en_US") {
    auto calendar = Calendar::calendarWithIdentifier("gregorian");
    calendar->setTimeZone(*TimeZone::timeZoneWithName(zone));
    calendar->setLocale(Locale(locale));
    return calendar;
}

// `day` has no default, so leaving it out takes an explicit `std::nullopt`; minutes and seconds
// are left unset.
DateComponents ymd(int64_t year, int64_t month, std::optional<int64_t> day,
                   std::optional<int64_t> hour = std::nullopt) {
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    return c;
}

// Each row overflows or omits one field. 36 January is 31 + 5, so 5 February; month 13 is January
// of the next year and month 0 December of the previous one; hour 25 on the 10th is 01:00 on the
// 11th; a missing day reads as the 1st.
TEST(CalendarTest, OutOfRangeComponentsCarryOver) {
    auto calendar = gregorian("Europe/Berlin");
    const struct {
        DateComponents components;
        Date expected;
    } cases[] = {
        {ymd(2024, 3, 0), atOffset(1, 2024, 2, 29)},
        {ymd(2024, 13, 1), atOffset(1, 2025, 1, 1)},
        {ymd(2024, 0, 15), atOffset(1, 2023, 12, 15)},
        {ymd(2023, 2, 30), atOffset(1, 2023, 3, 2)},
        {ymd(2024, 2, 30), atOffset(1, 2024, 3, 1)},
        {ymd(2024, 1, 36), atOffset(1, 2024, 2, 5)},
        {ymd(2024, 5, std::nullopt), atOffset(2, 2024, 5, 1)},
        {ymd(2024, 3, 10, 25), atOffset(1, 2024, 3, 11, 1)},
    };
    for (const auto& c : cases) {
        const auto built = calendar->dateFromComponents(c.components);
        ASSERT_TRUE(built.has_value());
        // On a mismatch the message names the input month and day, with -1 for a day that was left
        // out.
        EXPECT_EQ(*built, c.expected)
            << *c.components.month << "/" << c.components.day.value_or(-1);
    }
}

// Both inputs carry hour 2 and no minutes. In the gap, 02:00 at +1 is 01:00 UTC, shown locally as
// 03:00. In the overlap, 02:00 at +2 is 00:00 UTC; the second occurrence, at +1, would be 01:00
// UTC.
TEST(CalendarTest, DaylightSavingGapsAndOverlapsResolve) {
    auto berlin = gregorian("Europe/Berlin");
    // 02:30 does not exist on 31 March 2024: it is read with the offset before
    // the change, which is 03:30 summer time.
    EXPECT_EQ(*berlin->dateFromComponents(ymd(2024, 3, 31, 2)), utc(2024, 3, 31, 1));
    // 02:00 occurs twice on 27 October 2024: the first occurrence wins.
    EXPECT_EQ(*berlin->dateFromComponents(ymd(2024, 10, 27, 2)), utc(2024, 10, 27, 0));
}

// Days and larger units move the calendar fields, while hours move the instant. 10:00 at +1 to
// 10:00 at +2 the next day is only 23 elapsed hours, but 01:00 at +1 plus two hours is 02:00 UTC,
// or 04:00 at +2. Clamping 31 January to 29 February differs from building a date from components,
// where an excess day runs on into the next month.
TEST(CalendarTest, AddingCalendarUnitsKeepsTheWallClockTime) {
    const struct {
        const char* zone;
        CalendarUnit unit;
        int64_t value;
        Date from;
        Date expected;
    } cases[] = {
        // Spring forward: a day is 23 hours.
        {"Europe/Berlin", CalendarUnitDay, 1, atOffset(1, 2024, 3, 30, 10),
         atOffset(2, 2024, 3, 31, 10)},
        {"Europe/Berlin", CalendarUnitDay, -1, atOffset(2, 2024, 3, 31, 10),
         atOffset(1, 2024, 3, 30, 10)},
        // Fall back: a day is 25 hours.
        {"America/New_York", CalendarUnitDay, 1, atOffset(-4, 2024, 11, 2, 10),
         atOffset(-5, 2024, 11, 3, 10)},
        {"America/New_York", CalendarUnitWeekOfYear, 1, atOffset(-5, 2024, 3, 5, 9),
         atOffset(-4, 2024, 3, 12, 9)},
        // Months clamp to the end of a shorter month when added.
        {"UTC", CalendarUnitMonth, 1, utc(2024, 1, 31, 8), utc(2024, 2, 29, 8)},
        {"UTC", CalendarUnitYear, 1, utc(2024, 2, 29), utc(2025, 2, 28)},
        // Across the year boundary.
        {"UTC", CalendarUnitDay, 1, utc(2024, 12, 31, 23, 30), utc(2025, 1, 1, 23, 30)},
        // Time units are elapsed time.
        {"Europe/Berlin", CalendarUnitHour, 2, atOffset(1, 2024, 3, 31, 1),
         atOffset(2, 2024, 3, 31, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const auto result = gregorian(c.zone)->dateByAddingUnit(c.unit, c.value, c.from);
        // Stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
    }
}

TEST(CalendarTest, ComponentsDependOnTheZone) {
    // 22:30 UTC is 01:30 on the following day at +3, so the day and weekday below also prove that
    // the zone was applied.
    const Date instant = utc(2024, 3, 9, 22, 30);
    auto calendar = Calendar::calendarWithIdentifier("gregorian");
    calendar->setTimeZone(TimeZone::timeZoneForSecondsFromGMT(3 * 3600));
    const auto local =
        calendar->components(CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay |
                                 CalendarUnitHour | CalendarUnitWeekday | CalendarUnitTimeZone,
                             instant);
    EXPECT_EQ(local.month, 3);
    EXPECT_EQ(local.day, 10);
    EXPECT_EQ(local.hour, 1);
    EXPECT_EQ(local.weekday, 1);  // Sunday
    // The zone can be dereferenced because the mask included `CalendarUnitTimeZone`.
    EXPECT_EQ(local.timeZone->secondsFromGMT(instant), 10800);

    // A zone carried by the components decides how they are read back.
    DateComponents inGmt = ymd(2024, 3, 10, 0);
    // Midnight read in the calendar's own +3 zone would be 21:00 UTC on the 9th; the expected
    // value is midnight UTC.
    inGmt.timeZone = TimeZone::gmt();
    EXPECT_EQ(*calendar->dateFromComponents(inGmt), utc(2024, 3, 10));
}

// 10 March 2024 is a Sunday, the day on which the choice of first weekday matters most: it opens a
// Sunday-first week, closes the Monday-first week begun on the 4th, and is the second day of a
// Saturday-first week.
TEST(CalendarTest, WeeksStartOnTheFirstWeekday) {
    const Date sunday = atOffset(1, 2024, 3, 10, 15);
    const struct {
        const char* locale;
        int64_t explicitFirst;
        Date start;
    } cases[] = {
        {"en_US", 0, atOffset(1, 2024, 3, 10)},
        {"de_DE", 0, atOffset(1, 2024, 3, 4)},
        {"en_US", 2, atOffset(1, 2024, 3, 4)},
        {"de_DE", 7, atOffset(1, 2024, 3, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto calendar = gregorian("Europe/Berlin", c.locale);
        // A 0 in the table means the setter is not called, so the row tests the locale's own
        // weekday.
        if (c.explicitFirst)
            calendar->setFirstWeekday(c.explicitFirst);
        Date start;
        double length = 0;
        ASSERT_TRUE(calendar->rangeOfUnit(CalendarUnitWeekOfYear, &start, &length, sunday));
        EXPECT_EQ(start, c.start);
    }
    // Setting 0 goes back to the locale's weekday, and it stays across a locale change.
    auto calendar = gregorian("UTC", "en_US");
    calendar->setFirstWeekday(2);
    calendar->setLocale(Locale("en_GB"));
    calendar->setLocale(Locale("en_US"));
    // Back in en_US the locale's weekday would be 1, so a 2 here can only be the value that was
    // set.
    EXPECT_EQ(calendar->firstWeekday(), 2);
    calendar->setFirstWeekday(0);
    EXPECT_EQ(calendar->firstWeekday(), 1);
}

// Lengths are elapsed seconds between the two boundaries. The New York week starts on the very
// Sunday the clocks go back, hence one extra hour; the second quarter is 30 + 31 + 30 = 91 days;
// the last second of 2024 still belongs to that year.
TEST(CalendarTest, RangesMeasureRealLengthsAcrossDaylightSaving) {
    const struct {
        const char* zone;
        CalendarUnit unit;
        Date inside;
        Date start;
        double length;
    } cases[] = {
        {"Europe/Berlin", CalendarUnitDay, atOffset(2, 2024, 3, 31, 12), atOffset(1, 2024, 3, 31),
         23 * 3600},
        {"Europe/Berlin", CalendarUnitDay, atOffset(1, 2024, 10, 27, 12), atOffset(2, 2024, 10, 27),
         25 * 3600},
        {"America/New_York", CalendarUnitWeekOfYear, atOffset(-5, 2024, 11, 6),
         atOffset(-4, 2024, 11, 3), 7 * 86400 + 3600},
        {"UTC", CalendarUnitMonth, utc(2024, 2, 15), utc(2024, 2, 1), 29 * 86400},
        {"UTC", CalendarUnitQuarter, utc(2024, 5, 15), utc(2024, 4, 1), 91 * 86400},
        {"UTC", CalendarUnitYear, utc(2024, 12, 31, 23, 59, 59), utc(2024, 1, 1), 366 * 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        Date start;
        double length = 0;
        ASSERT_TRUE(gregorian(c.zone)->rangeOfUnit(c.unit, &start, &length, c.inside));
        EXPECT_EQ(start, c.start);
        // Exact comparison works because these lengths are whole seconds, which a double holds
        // exactly.
        EXPECT_EQ(length, c.length);
    }
    Date ignored;
    EXPECT_FALSE(
        gregorian("UTC")->rangeOfUnit(CalendarUnitEra, &ignored, nullptr, utc(2024, 1, 1)));
}

// Larger units are taken out first and the remainder goes to the smaller ones. From 15 January,
// one month leads to 15 February, and from there to 14 March is 27 days in 2023 but 28 in 2024.
TEST(CalendarTest, DifferencesCountWholeUnitsLargestFirst) {
    auto calendar = gregorian("Europe/Berlin");
    const uint64_t monthsAndDays = CalendarUnitMonth | CalendarUnitDay;
    const auto common =
        calendar->components(monthsAndDays, atOffset(1, 2023, 1, 15), atOffset(1, 2023, 3, 14));
    EXPECT_EQ(common.month, 1);
    EXPECT_EQ(common.day, 27);
    const auto leap =
        calendar->components(monthsAndDays, atOffset(1, 2024, 1, 15), atOffset(1, 2024, 3, 14));
    EXPECT_EQ(leap.day, 28);

    // 1 to 31 January is 30 days, short of a month, so it splits into 4 weeks and 2 days. Units
    // that were asked for but do not fit come back as 0.
    const auto weeks = calendar->components(
        CalendarUnitYear | CalendarUnitMonth | CalendarUnitWeekOfYear | CalendarUnitDay,
        atOffset(1, 2024, 1, 1), atOffset(1, 2024, 1, 31));
    EXPECT_EQ(weeks.year, 0);
    EXPECT_EQ(weeks.month, 0);
    EXPECT_EQ(weeks.weekOfYear, 4);
    EXPECT_EQ(weeks.day, 2);

    // Across the spring-forward night, 23 hours still make one calendar day.
    const auto overGap =
        calendar->components(CalendarUnitDay | CalendarUnitHour, atOffset(1, 2024, 3, 30, 12),
                             atOffset(2, 2024, 3, 31, 12));
    EXPECT_EQ(overGap.day, 1);
    EXPECT_EQ(overGap.hour, 0);
}

// The week of 30 December to 5 January has five days in 2025, enough to make it week 1 of that
// year. The plain year stays 2024, so the week number must be paired with `yearForWeekOfYear`.
TEST(CalendarTest, WeekOfYearAtTheYearBoundary) {
    // Monday 30 December 2024 lies in the first week of 2025 where weeks
    // start on Monday with four days in the first week.
    const auto c =
        gregorian("UTC", "de_DE")
            ->components(CalendarUnitWeekOfYear | CalendarUnitYearForWeekOfYear | CalendarUnitYear,
                         utc(2024, 12, 30));
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.weekOfYear, 1);
    EXPECT_EQ(c.yearForWeekOfYear, 2025);
}

TEST(CalendarTest, AutoupdatingCalendarFollowsTheDefaultsUntilSet) {
    testing::DateEnvironment environment("Europe/Berlin", "en_US");
    // Both calendars are created before the defaults change; otherwise the snapshot would pick up
    // the new values too.
    auto following = Calendar::autoupdatingCurrentCalendar();
    auto snapshot = Calendar::currentCalendar();
    environment.setZone("Asia/Tokyo");
    environment.setLocale("de_DE");
    EXPECT_EQ(following->timeZone().name(), "Asia/Tokyo");
    EXPECT_EQ(following->firstWeekday(), 2);
    EXPECT_EQ(snapshot->timeZone().name(), "Europe/Berlin");
    EXPECT_EQ(snapshot->firstWeekday(), 1);

    // Setting a zone ends the following of the default zone, so the later change to New York has
    // no effect.
    following->setTimeZone(TimeZone::utc());
    environment.setZone("America/New_York");
    EXPECT_EQ(following->timeZone().name(), "UTC");
}

TEST(CalendarTest, CalendarKindComesFromTheLocale) {
    testing::DateEnvironment environment("Asia/Tokyo", "ja_JP@calendar=japanese");
    auto calendar = Calendar::currentCalendar();
    EXPECT_EQ(calendar->calendarIdentifier(), "japanese");
    // The year is counted within the era: 2019 is year 1, so 2024 is 2024 - 2019 + 1 = 6.
    EXPECT_EQ(calendar->component(CalendarUnitYear, utc(2024, 3, 10)), 6);  // Reiwa 6
    EXPECT_EQ(Calendar::calendarWithIdentifier("no-such-calendar"), nullptr);
}

}  // namespace
}  // namespace fnd
