/*
 * Checks unit bounds, global days, time conversion and budget periods against dates written out
 * with explicit offsets, so expected values do not depend on the calendar being tested. Tests
 * start in the fixture's zone and locale, Berlin and en_US, and switch with setZone and
 * setAppLocale where a rule depends on them. Many cases sit on the clock changes of 2024, where
 * adding 86400 seconds would be an hour off. One test instead compares global days with the
 * calendar's own fields over seventy years in ten zones.
 */
#include "app/core/foundation/dates/OVDateBounds.h"

#include "app/core/foundation/dates/OVCalendar.h"

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

using fnd::Date;
using testing::atOffset;
using testing::cest;
using testing::cet;
using testing::utc;

// Stands in for the open profile's zone by returning whatever it was built with, including none.
class FixedTestZone final : public TestModeTimeZoneProvider {
public:
    explicit FixedTestZone(std::optional<fnd::TimeZone> zone) : zone_(std::move(zone)) {}
    std::optional<fnd::TimeZone> testModeTimeZone() const override { return zone_; }

private:
    std::optional<fnd::TimeZone> zone_;
};

class OVDateBoundsTest : public testing::DatesTest {};

TEST_F(OVDateBoundsTest, BoundsOfDaysMonthsQuartersAndYears) {
    // The results are computed while this table is built, under the fixture's zone and locale. On
    // the 25-hour day, 27 October, adding 86400 seconds to midnight and taking one off would give
    // 22:59:59; the calendar step gives 23:59:59. The weekday row ends on Saturday 16 March
    // because en_US weeks start on Sunday.
    const struct {
        const char* name;
        Date actual;
        Date expected;
    } cases[] = {
        {"start of day", OVDateBounds::startOfDay(cet(2024, 3, 10, 17, 4)), cet(2024, 3, 10)},
        {"end of day", OVDateBounds::endOfDay(cet(2024, 3, 10)), cet(2024, 3, 10, 23, 59, 59)},
        {"end of a 23-hour day", OVDateBounds::endOfDay(cest(2024, 3, 31, 12)),
         cest(2024, 3, 31, 23, 59, 59)},
        {"end of a 25-hour day", OVDateBounds::endOfDay(cet(2024, 10, 27, 12)),
         cet(2024, 10, 27, 23, 59, 59)},
        {"previous day", OVDateBounds::startOfPreviousDay(cest(2024, 4, 1, 12)), cet(2024, 3, 31)},
        {"end of previous day", OVDateBounds::endOfPreviousDay(cest(2024, 4, 1, 12)),
         cest(2024, 3, 31, 23, 59, 59)},
        {"next day over the year end", OVDateBounds::startOfNextDay(cet(2024, 12, 31, 18)),
         cet(2025, 1, 1)},
        {"end of next day", OVDateBounds::endOfNextDay(cet(2024, 3, 30, 9)),
         cest(2024, 3, 31, 23, 59, 59)},
        {"end of leap February", OVDateBounds::endOfMonth(cet(2024, 2, 15)),
         cet(2024, 2, 29, 23, 59, 59)},
        {"end of March", OVDateBounds::endOfMonth(cet(2024, 3, 15)), cest(2024, 3, 31, 23, 59, 59)},
        {"start of month", OVDateBounds::startOfMonth(cest(2024, 5, 31, 23, 59, 59)),
         cest(2024, 5, 1)},
        {"quarter of 15 May", OVDateBounds::startOfQuarter(cest(2024, 5, 15)), cest(2024, 4, 1)},
        {"quarter of 31 December", OVDateBounds::startOfQuarter(cet(2024, 12, 31, 23)),
         cest(2024, 10, 1)},
        {"end of the last quarter", OVDateBounds::endOfQuarter(cest(2024, 10, 1)),
         cet(2024, 12, 31, 23, 59, 59)},
        {"start of year", OVDateBounds::startOfYear(cest(2024, 7, 4)), cet(2024, 1, 1)},
        {"end of year", OVDateBounds::endOfYear(cest(2024, 7, 4)), cet(2024, 12, 31, 23, 59, 59)},
        {"start by unit: month",
         OVDateBounds::startOfCalendarUnit(cet(2024, 2, 15, 8), fnd::CalendarUnitMonth),
         cet(2024, 2, 1)},
        {"end by unit: weekday is a week",
         OVDateBounds::endOfCalendarUnit(cet(2024, 3, 13), fnd::CalendarUnitWeekday),
         cet(2024, 3, 16, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(OVDateBoundsTest, WeeksFollowTheFormatterLocale) {
    const Date sunday = cet(2024, 3, 10, 15);
    // With Sunday as the first weekday this date opens its own week; under de_DE, below, the same
    // Sunday closes the week that began on Monday 4 March.
    EXPECT_EQ(OVDateBounds::startOfWeek(sunday), cet(2024, 3, 10));
    setAppLocale("de_DE");
    EXPECT_EQ(OVDateBounds::startOfWeek(sunday), cet(2024, 3, 4));
    EXPECT_EQ(OVDateBounds::endOfWeek(sunday), cet(2024, 3, 10, 23, 59, 59));

    // The week in which New York's clocks go back is 7 days and one hour long.
    setAppLocale("en_US");
    setZone("America/New_York");
    // The clocks go back on Sunday 3 November, so the week starts at UTC-4 and ends at UTC-5.
    const Date wednesday = atOffset(-5, 2024, 11, 6, 12);
    EXPECT_EQ(OVDateBounds::startOfWeek(wednesday), atOffset(-4, 2024, 11, 3));
    // A fixed length of 604800 seconds would end at 22:59:59.
    EXPECT_EQ(OVDateBounds::endOfWeek(wednesday), atOffset(-5, 2024, 11, 9, 23, 59, 59));
}

TEST_F(OVDateBoundsTest, GlobalDaysAreTheLocalCalendarDayInGmt) {
    setZone("Europe/Moscow");                            // UTC+3 all year
    const Date early = atOffset(3, 2024, 3, 10, 1, 30);  // 9 March in UTC
    // The instant is 22:30 on 9 March in GMT, so the result shows that the local day decides, not
    // the GMT one.
    EXPECT_EQ(OVDateBounds::startOfGlobalDay(early), utc(2024, 3, 10));
    EXPECT_EQ(OVDateBounds::endOfGlobalDay(early), utc(2024, 3, 10, 23, 59, 59));
    EXPECT_EQ(OVDateBounds::startOfPreviousGlobalDay(early), utc(2024, 3, 9));
    EXPECT_EQ(OVDateBounds::endOfPreviousGlobalDay(early), utc(2024, 3, 9, 23, 59, 59));
    EXPECT_EQ(OVDateBounds::startOfNextGlobalDay(early), utc(2024, 3, 11));
    EXPECT_EQ(OVDateBounds::endOfNextGlobalDay(early), utc(2024, 3, 11, 23, 59, 59));

    // Neighbouring global days stay whole GMT days while the local clocks change.
    setZone("Europe/Berlin");
    EXPECT_EQ(OVDateBounds::startOfNextGlobalDay(cet(2024, 3, 30, 12)), utc(2024, 3, 31));
    EXPECT_EQ(OVDateBounds::endOfGlobalDay(cest(2024, 3, 31, 12)), utc(2024, 3, 31, 23, 59, 59));
    // Counted in local days, the step back from 1 April 00:00 GMT (02:00 in Berlin) would aim at
    // 02:00 on 31 March, a time Berlin skips.
    EXPECT_EQ(OVDateBounds::startOfPreviousGlobalDay(cest(2024, 4, 1, 12)), utc(2024, 3, 31));
    // One local day added to 26 October 23:59:59 GMT would span 25 hours and land an hour late, at
    // 00:59:59 GMT on 28 October.
    EXPECT_EQ(OVDateBounds::endOfNextGlobalDay(cet(2024, 10, 26, 12)),
              utc(2024, 10, 27, 23, 59, 59));
}

// The start of a global day is worked out without the calendar's fields; it must be the GMT
// midnight of the calendar's local day in every kind of zone: half-hour and quarter-hour
// offsets, a day skipped by a zone crossing the date line, half-hour summer time, far from
// GMT on either side, and dates before 1970.
TEST_F(OVDateBoundsTest, GlobalDaysMatchTheCalendarsLocalDayInEveryKindOfZone) {
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Asia/Kolkata", "Asia/Kathmandu",
                             "Pacific/Kiritimati", "Pacific/Apia", "Australia/Lord_Howe",
                             "America/Los_Angeles", "Pacific/Pago_Pago", "UTC"}) {
        setZone(zone);
        const auto calendar = OVCalendar::cachedCurrentCalendar();
        // Every 7 h 13 min from 1960 to 2030 hits every hour of the day in every season.
        for (double t = -315619200; t < 1893456000; t += 7 * 3600 + 13 * 60) {
            // The step is 433 minutes, which shares no factor with the 1440 minutes of a day, so
            // 1440 steps, or 433 days, land once on each minute of the GMT day. Each zone gets
            // about 85,000 instants.
            const Date date(t);
            auto c = calendar->components(
                fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, date);
            // The fields were read in the local zone; changing only the zone turns that local day
            // into the GMT midnight expected here.
            c.timeZone = fnd::TimeZone::gmt();
            const auto expected = calendar->dateFromComponents(c);
            ASSERT_TRUE(expected.has_value());
            // The assertion leaves the test at the first mismatch, which keeps one wrong offset
            // from printing thousands of failures.
            ASSERT_EQ(OVDateBounds::startOfGlobalDay(date), *expected) << zone << " at " << t;
        }
    }
}

TEST_F(OVDateBoundsTest, LocalAndGlobalTimesConvertBothWays) {
    setZone("Europe/Moscow");
    // Local midnight in Moscow is 21:00 GMT the day before; adding the three-hour offset gives
    // midnight in GMT.
    EXPECT_EQ(OVDateBounds::toGlobalTime(atOffset(3, 2024, 3, 1)), utc(2024, 3, 1));
    EXPECT_EQ(OVDateBounds::toLocalTime(utc(2024, 3, 1)), atOffset(3, 2024, 3, 1));

    setZone("Europe/Berlin");
    const struct {
        Date local;
        Date global;
    } cases[] = {
        {cet(2024, 1, 15, 9), utc(2024, 1, 15, 9)},
        {cest(2024, 7, 15, 9), utc(2024, 7, 15, 9)},
        // Just before and after the spring-forward change.
        {cet(2024, 3, 31, 1, 30), utc(2024, 3, 31, 1, 30)},
        {cest(2024, 3, 31, 3, 30), utc(2024, 3, 31, 3, 30)},
        {cet(2024, 10, 27, 4), utc(2024, 10, 27, 4)},
    };
    // Both directions run on each pair, so the conversions must undo each other. For 03:30 CEST
    // the instant is 01:30 GMT, and the offset of 7200 gives 03:30 GMT. Going back, the offset is
    // 7200 at both instants, so no correction is needed; the 01:30 CET row does need one.
    for (const auto& c : cases) {
        EXPECT_EQ(OVDateBounds::toGlobalTime(c.local), c.global);
        EXPECT_EQ(OVDateBounds::toLocalTime(c.global), c.local);
    }

    // The open profile's test zone wins in test mode.
    OVTimeZone::setTestModeTimeZoneProvider(
        std::make_shared<FixedTestZone>(fnd::TimeZone::timeZoneForSecondsFromGMT(-5 * 3600)));
    // With Berlin's offset this would be 06:00 GMT. It is checked last because the provider would
    // override the zone used by the cases above.
    EXPECT_EQ(OVDateBounds::toGlobalTime(atOffset(-5, 2024, 3, 1)), utc(2024, 3, 1));
}

TEST_F(OVDateBoundsTest, UnitsComponentsAndComparison) {
    const Date date = cet(2024, 3, 13, 10, 15, 30);
    EXPECT_EQ(OVDateBounds::startOfCalendarUnit(date, fnd::CalendarUnitHour), date);
    EXPECT_EQ(OVDateBounds::endOfCalendarUnit(date, fnd::CalendarUnitQuarter), date);
    // The unit methods do not handle quarters, so even five of them leave the date unchanged.
    EXPECT_EQ(OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitQuarter, 5), date);
    EXPECT_EQ(OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitWeekday, 1),
              cet(2024, 3, 20, 10, 15, 30));
    // Sixteen minutes before 10:15:30 crosses the hour, so the calendar has to borrow from it.
    EXPECT_EQ(OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitMinute, -16),
              cet(2024, 3, 13, 9, 59, 30));
    // The fixture's current day is 10 March 2024, and its neighbours are given at local midnight.
    EXPECT_EQ(OVDateBounds::yesterday(), cet(2024, 3, 9));
    EXPECT_EQ(OVDateBounds::tomorrow(), cet(2024, 3, 11));

    const uint64_t yearMonth = fnd::CalendarUnitYear | fnd::CalendarUnitMonth;
    // The two dates have different offsets, but only the year and month fields are compared.
    EXPECT_TRUE(OVDateBounds::isEqualToDate(cet(2024, 3, 1), cest(2024, 3, 31, 23), yearMonth));
    EXPECT_FALSE(OVDateBounds::isEqualToDate(cet(2023, 3, 1), cet(2024, 3, 1), yearMonth));
    EXPECT_FALSE(OVDateBounds::isEqualToDate(cet(2024, 3, 1), cet(2024, 3, 2),
                                             yearMonth | fnd::CalendarUnitDay));

    // Each field has a different number, so the value returned shows which field was read.
    fnd::DateComponents difference;
    difference.year = 1;
    difference.month = 2;
    difference.day = 3;
    difference.weekOfYear = 4;
    const struct {
        uint64_t unit;
        int64_t field;
    } fields[] = {{fnd::CalendarUnitYear, 1},    {fnd::CalendarUnitDay, 3},
                  {fnd::CalendarUnitWeekday, 4}, {fnd::CalendarUnitWeekOfYear, 4},
                  {fnd::CalendarUnitMonth, 2},   {fnd::CalendarUnitHour, 2}};
    // Hour has no field of its own in this lookup and falls back to the month, 2.
    for (const auto& f : fields) {
        EXPECT_EQ(OVDateBounds::calendarComponents(difference, f.unit), f.field) << f.unit;
        EXPECT_EQ(OVDateBounds::calendarUnitFor(f.unit), 8732u);
    }

    const auto parts = OVDateBounds::components(date);
    EXPECT_EQ(parts.year, 2024);
    EXPECT_EQ(parts.hour, 10);
    EXPECT_EQ(parts.second, 30);
    EXPECT_EQ(parts.timeZone->name(), "Europe/Berlin");
    // Weekday is not among the units asked for, so it stays unset rather than 0.
    EXPECT_FALSE(parts.weekday.has_value());
    // The time of a winter date is put on a summer day. The copied zone is Berlin itself, not a
    // fixed UTC+1, so 10:15:30 is resolved at the summer offset.
    EXPECT_EQ(OVDateBounds::dateWithTimeFromDate(cest(2024, 7, 4, 1), date),
              cest(2024, 7, 4, 10, 15, 30));
}

// Covers new periods, an extended one and the period before. In the last case the 5 leftover days
// times the length 3 step back 15 days, from 20 to 5 March, keeping 12:00.
TEST_F(OVDateBoundsTest, BudgetPeriodLengths) {
    const uint64_t month = fnd::CalendarUnitMonth;
    EXPECT_EQ(OVDateBounds::endPeriodDate(cet(2024, 3, 1), month, 1, std::nullopt),
              cest(2024, 3, 31, 23, 59, 59));
    // Two weeks from 1 January is 15 January, and the period closes on the last second of the day
    // before.
    EXPECT_EQ(
        OVDateBounds::endPeriodDate(cet(2024, 1, 1), fnd::CalendarUnitWeekOfYear, 2, std::nullopt),
        cet(2024, 1, 14, 23, 59, 59));
    // With an old end, the whole months between start and old end are added
    // again, times the length.
    EXPECT_EQ(OVDateBounds::endPeriodDate(cet(2024, 1, 1), month, 1, cest(2024, 3, 31, 23, 59, 59)),
              cest(2024, 5, 31, 23, 59, 59));

    // The period before one that ends on a month's last second starts on the
    // first of the month before.
    EXPECT_EQ(
        OVDateBounds::startPeriodDate(cest(2024, 3, 31, 23, 59, 59), month, 1, cet(2024, 3, 1)),
        cet(2024, 2, 1));
    // For days, the count is what is left after whole weeks (2 weeks 5 days).
    EXPECT_EQ(OVDateBounds::startPeriodDate(cet(2024, 3, 20, 12), fnd::CalendarUnitDay, 3,
                                            cet(2024, 3, 1)),
              cet(2024, 3, 5, 12));
}

}  // namespace
}  // namespace orv
