/*
 * Checks date arithmetic against instants written out by hand, with the UTC offset fixed in each
 * expected value, so that a wrong daylight-saving or month-end result cannot pass unnoticed. Most
 * tests walk a table of named rows, and the few checks that do not fit a table stand beside it.
 * The period tests share a fixture whose zone has the Central European clock changes. The reminder
 * tests have a fixture of their own with a New York clock, and they also read a stored setting,
 * which has to be cleared between tests.
 */
#include "app/core/foundation/dates/OVDatePeriods.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/testing/DatesTest.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::Date;
using testing::atOffset;
using testing::cest;
using testing::cet;
using testing::utc;

constexpr uint64_t kYear = fnd::CalendarUnitYear;
constexpr uint64_t kMonth = fnd::CalendarUnitMonth;
constexpr uint64_t kDay = fnd::CalendarUnitDay;
constexpr uint64_t kWeek = fnd::CalendarUnitWeekOfYear;

// Expected values switch between cet and cest around 31 March and 27 October, so these tests hold
// only in a zone with those changes. The week rows also count on weeks that start on Sunday, until
// a test sets another locale.
class OVDatePeriodsTest : public testing::DatesTest {};

// Without the budget flag a month step stops at the last day of the target month. With it the
// surplus days run on: 31 January 2023 becomes 31 February, 3 days past the 28th, so 3 March; in
// leap year 2024 it is 2 March. Year steps clamp with either flag, so 29 February 2024 goes to 28
// February 2025.
TEST_F(OVDatePeriodsTest, BudgetAndPlanStepKeepsTheMonthEndRules) {
    const struct {
        const char* name;
        Date from;
        uint64_t unit;
        int32_t count;
        bool budget;
        Date expected;
    } cases[] = {
        {"31 Jan, common year, clamps", cet(2023, 1, 31, 10, 15, 30), kMonth, 1, false,
         cet(2023, 2, 28, 10, 15, 30)},
        {"31 Jan, leap year, clamps", cet(2024, 1, 31, 10, 15, 30), kMonth, 1, false,
         cet(2024, 2, 29, 10, 15, 30)},
        {"31 Jan, common year, budget", cet(2023, 1, 31, 10, 15, 30), kMonth, 1, true,
         cet(2023, 3, 3, 10, 15, 30)},
        {"31 Jan, leap year, budget", cet(2024, 1, 31, 10, 15, 30), kMonth, 1, true,
         cet(2024, 3, 2, 10, 15, 30)},
        {"30 Jan, common year, budget", cet(2023, 1, 30), kMonth, 1, true, cet(2023, 3, 2)},
        {"30 Jan, leap year, budget", cet(2024, 1, 30), kMonth, 1, true, cet(2024, 3, 1)},
        {"15 Jan", cet(2024, 1, 15, 9), kMonth, 1, false, cet(2024, 2, 15, 9)},
        {"15 Jan, budget", cet(2024, 1, 15, 9), kMonth, 1, true, cet(2024, 2, 15, 9)},
        {"31 Mar back one month", cest(2024, 3, 31, 10), kMonth, -1, false, cet(2024, 2, 29, 10)},
        {"31 Aug three months on", cest(2023, 8, 31, 8), kMonth, 3, false, cet(2023, 11, 30, 8)},
        {"over the year end", cet(2024, 12, 31, 8), kMonth, 2, false, cet(2025, 2, 28, 8)},
        {"29 Feb next year", cet(2024, 2, 29, 7), kYear, 1, false, cet(2025, 2, 28, 7)},
        {"29 Feb next year, budget", cet(2024, 2, 29, 7), kYear, 1, true, cet(2025, 2, 28, 7)},
        {"day over spring forward", cet(2024, 3, 30, 10), kDay, 1, false, cest(2024, 3, 31, 10)},
        {"two weeks", cet(2024, 3, 20, 10), kWeek, 2, false, cest(2024, 4, 3, 10)},
    };
    for (const auto& c : cases) {
        // The trace puts the row's name in a failure message, and EXPECT_EQ lets the remaining
        // rows run after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDatePeriods::intelectualNextDate(c.from, c.unit, c.count, c.budget),
                  c.expected);
    }
}

// The last second of a plan period: the budget step on, then the end of the day before, on
// the wall clock of that day.
TEST_F(OVDatePeriodsTest, PlanEndOfPeriodIsTheLastSecondBeforeTheNextPeriod) {
    // The week row traced: 28 April plus 7 days is 5 May, the day before is 4 May, and its last
    // second is 23:59:59. The March row begins in cet but ends in cest, because the end is taken
    // on the last day's own clock. From 31 January 2023 the budget step gives 3 March, so the
    // period ends on 2 March.
    const struct {
        const char* name;
        Date begin;
        uint64_t unit;
        int32_t count;
        Date expected;
    } cases[] = {
        {"a week", cest(2013, 4, 28), kWeek, 1, cest(2013, 5, 4, 23, 59, 59)},
        {"two weeks", cest(2013, 4, 28), kWeek, 2, cest(2013, 5, 11, 23, 59, 59)},
        {"a month over the clock change", cet(2013, 3, 1), kMonth, 1,
         cest(2013, 3, 31, 23, 59, 59)},
        {"31 Jan, budget carries over", cet(2023, 1, 31), kMonth, 1, cet(2023, 3, 2, 23, 59, 59)},
        {"a year", cet(2013, 1, 1), kYear, 1, cet(2013, 12, 31, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDatePeriods::planEndOfPeriodDate(c.begin, c.unit, c.count), c.expected);
    }
}

TEST_F(OVDatePeriodsTest, StepEdgesNoneZeroCountUnsupportedUnitAndRepeats) {
    EXPECT_EQ(OVDatePeriods::intelectualNextDate(std::nullopt, kMonth, 1, false), std::nullopt);
    const Date withFraction(cest(2024, 5, 5, 10, 15, 30).timeIntervalSince1970() + 0.75);
    // A zero count still goes through the calendar step, which works in whole seconds, so the 0.75
    // is lost.
    EXPECT_EQ(OVDatePeriods::intelectualNextDate(withFraction, kMonth, 0, false),
              cest(2024, 5, 5, 10, 15, 30));
    // An unsupported unit skips that step, so here the fraction survives.
    EXPECT_EQ(OVDatePeriods::intelectualNextDate(withFraction, fnd::CalendarUnitHour, 1, false),
              withFraction);

    // A periodicity repeats one-month steps: two from 31 January end on 28 March.
    auto date = OVDatePeriods::intelectualNextDate(cet(2023, 1, 31), kMonth, 1, false);
    // The first step clamps to 28 February, and the second starts from there, so the 31st is not
    // recovered. A single step with a count of 2 from 31 January would reach 31 March, which is
    // why a series counted from its first date differs from a repeated step.
    date = OVDatePeriods::intelectualNextDate(date, kMonth, 1, false);
    EXPECT_EQ(date, cest(2023, 3, 28));

    // A zone, when given, is where the components are read and built.
    const auto inNewYork = OVDatePeriods::intelectualNextDate(
        utc(2024, 1, 31, 23, 30), kMonth, 1, *fnd::TimeZone::timeZoneWithName("America/New_York"),
        false);
    // 23:30 UTC on 31 January is 18:30 in New York on the same day, so the step clamps to 29
    // February. In Central European time the same instant is already 1 February, 00:30, and the
    // step would give 1 March.
    EXPECT_EQ(inNewYork, atOffset(-5, 2024, 2, 29, 18, 30));
}

// Pins which month operations clamp and which carry over, since callers depend on the difference.
// A carried step can stay in the month it started from: one period back from 31 March 2024 is 31
// February, hence 2 March. The period steps also drop the time to midnight, while nextDate and
// prevDate keep the 10:00.
TEST_F(OVDatePeriodsTest, MonthOperationsClampOrCarryOnPurpose) {
    const struct {
        const char* name;
        // Results are computed while the table is built, before the loop runs, so the dereferenced
        // optional must hold a value at that point.
        Date actual;
        Date expected;
    } cases[] = {
        {"prevDate clamps", OVDatePeriods::prevDate(cest(2024, 3, 31, 10), kMonth, 1),
         cet(2024, 2, 29, 10)},
        {"prevDate clamps, common year", OVDatePeriods::prevDate(cest(2023, 3, 31, 10), kMonth, 1),
         cet(2023, 2, 28, 10)},
        {"previuosPeriodDate carries",
         OVDatePeriods::previuosPeriodDate(cest(2024, 3, 31, 10), kMonth), cet(2024, 3, 2)},
        {"previuosPeriodDate carries, common year",
         OVDatePeriods::previuosPeriodDate(cest(2023, 3, 31, 10), kMonth), cet(2023, 3, 3)},
        {"nextPeriodDate carries", OVDatePeriods::nextPeriodDate(cet(2023, 1, 31, 10), kMonth),
         cet(2023, 3, 3)},
        {"nextPeriodDate carries, leap year",
         OVDatePeriods::nextPeriodDate(cet(2024, 1, 31, 10), kMonth), cet(2024, 3, 2)},
        {"nextPeriodDate from the first",
         OVDatePeriods::nextPeriodDate(cet(2024, 1, 1, 10), kMonth), cet(2024, 2, 1)},
        {"nextDate with a count clamps", OVDatePeriods::nextDate(cet(2024, 1, 31, 10), kMonth, 1),
         cet(2024, 2, 29, 10)},
        {"nextDate without a count carries", OVDatePeriods::nextDate(cet(2024, 1, 31, 10), kMonth),
         cet(2024, 3, 2, 10)},
        {"dateByAddingMonths clamps",
         *OVDatePeriods::dateByAddingMonths(cet(2024, 1, 31, 10, 5, 7), 1),
         cet(2024, 2, 29, 10, 5, 7)},
        {"prevDate year does not clamp", OVDatePeriods::prevDate(cet(2024, 2, 29, 10), kYear, 1),
         cet(2023, 3, 1, 10)},
        {"prevDate weeks", OVDatePeriods::prevDate(cest(2024, 4, 3, 10), kWeek, 2),
         cet(2024, 3, 20, 10)},
        {"previuosPeriodDate over the year start",
         OVDatePeriods::previuosPeriodDate(cet(2024, 1, 1, 10), kDay), cet(2023, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(OVDatePeriods::dateByAddingMonths(std::nullopt, 1), std::nullopt);
}

TEST_F(OVDatePeriodsTest, PeriodBoundsAndSteps) {
    // The 15 minutes and 30 seconds show what each operation keeps: period begins fall to
    // midnight, period ends drop just the seconds, and nextDate keeps the full time.
    const Date date = cet(2024, 3, 13, 10, 15, 30);  // a Wednesday
    const struct {
        const char* name;
        // endPeriodDateFor goes one unit on and one day back from the date it is given, without
        // aligning to the calendar. From 13 March 2024 a year ends on 12 March 2025; to get a
        // calendar month's end, pass its first day, as the "end month" row does.
        Date actual;
        Date expected;
    } cases[] = {
        {"begin year", OVDatePeriods::beginPeriodDate(date, kYear), cet(2024, 1, 1)},
        {"begin month", OVDatePeriods::beginPeriodDate(date, kMonth), cet(2024, 3, 1)},
        {"begin day", OVDatePeriods::beginPeriodDate(date, kDay), cet(2024, 3, 13)},
        {"begin week (Sunday)", OVDatePeriods::beginPeriodDate(date, kWeek), cet(2024, 3, 10)},
        {"end month", OVDatePeriods::endPeriodDateFor(cet(2024, 1, 1), kMonth), cet(2024, 1, 31)},
        {"end day is the minute", OVDatePeriods::endPeriodDateFor(date, kDay),
         cet(2024, 3, 13, 10, 15)},
        {"end year", OVDatePeriods::endPeriodDateFor(date, kYear), cet(2025, 3, 12, 10, 15)},
        {"end week", OVDatePeriods::endPeriodDateFor(date, kWeek), cet(2024, 3, 19, 10, 15)},
        {"next week", OVDatePeriods::nextPeriodDate(date, kWeek), cet(2024, 3, 20)},
        {"next year", OVDatePeriods::nextDate(date, kYear), cet(2025, 3, 13, 10, 15, 30)},
        {"next day over the year end", OVDatePeriods::nextDate(cet(2024, 12, 31, 23, 30), kDay),
         cet(2025, 1, 1, 23, 30)},
        {"next day over spring forward", OVDatePeriods::nextDate(cet(2024, 3, 30, 10), kDay),
         cest(2024, 3, 31, 10)},
        {"prevDayDate keeps the time", OVDatePeriods::prevDayDate(cest(2024, 3, 31, 10)),
         cet(2024, 3, 30, 10)},
        {"days at midnight", OVDatePeriods::dateByAddingDays(date, 20), cest(2024, 4, 2)},
        {"days with seconds", OVDatePeriods::dateByAddingDaysWithSec(date, 20),
         cest(2024, 4, 2, 10, 15, 30)},
        {"calendarDate", OVDatePeriods::calendarDate(date), cet(2024, 3, 13)},
        {"endDayDate", *OVDatePeriods::endDayDate(date), cet(2024, 3, 13, 23, 59, 59)},
        {"endDayDate on spring forward", *OVDatePeriods::endDayDate(cest(2024, 3, 31, 12)),
         cest(2024, 3, 31, 23, 59, 59)},
        {"monthEndDate", OVDatePeriods::monthEndDate(cet(2024, 2, 10, 14, 25)),
         cet(2024, 2, 29, 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(OVDatePeriods::endDayDate(std::nullopt), std::nullopt);
}

TEST_F(OVDatePeriodsTest, UnsupportedUnitsGiveTheDateBack) {
    // The quarter second would be lost if the date were rebuilt from whole-second components, so
    // equality shows that the input itself comes back.
    const Date date(cet(2024, 3, 13, 10, 15, 30).timeIntervalSince1970() + 0.25);
    // The casts give the braced list a single element type, which the range-for needs because a
    // bare 0 is an int.
    for (uint64_t unit :
         {uint64_t(fnd::CalendarUnitHour), uint64_t(fnd::CalendarUnitWeekday), uint64_t(0)}) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(OVDatePeriods::beginPeriodDate(date, unit), date);
        EXPECT_EQ(OVDatePeriods::nextPeriodDate(date, unit), date);
        EXPECT_EQ(OVDatePeriods::previuosPeriodDate(date, unit), date);
        EXPECT_EQ(OVDatePeriods::endPeriodDateFor(date, unit), date);
        EXPECT_EQ(OVDatePeriods::nextDate(date, unit), date);
        EXPECT_EQ(OVDatePeriods::nextDate(date, unit, 2), date);
        EXPECT_EQ(OVDatePeriods::prevDate(date, unit, 2), date);
    }
}

TEST_F(OVDatePeriodsTest, CurrentPeriodDefaults) {
    setNow(cet(2024, 3, 13, 15, 40));
    EXPECT_EQ(OVDatePeriods::today(), cet(2024, 3, 13));
    // The default day's end equals its begin, so the pair does not span 24 hours.
    EXPECT_EQ(OVDatePeriods::defaultDayEndDate(), OVDatePeriods::defaultDayBeginDate());
    EXPECT_EQ(OVDatePeriods::defaultWeekBeginDate(), cet(2024, 3, 10));
    EXPECT_EQ(OVDatePeriods::defaultWeekEndDate(), cet(2024, 3, 16));
    EXPECT_EQ(OVDatePeriods::defaultMonthBeginDate(), cet(2024, 3, 1));
    // The month's end keeps the current hour and drops the minutes: 15:40 gives 15:00. It is in
    // cest because the clocks change on that very day.
    EXPECT_EQ(OVDatePeriods::defaultMonthEndDate(), cest(2024, 3, 31, 15));
    EXPECT_EQ(OVDatePeriods::defaultYearBeginDate(), cet(2024, 1, 1));
    // Unlike the month's end, the year's end is at midnight.
    EXPECT_EQ(OVDatePeriods::defaultYearEndDate(), cet(2024, 12, 31));
    EXPECT_EQ(OVDatePeriods::defaultBeginDate(kMonth), cet(2024, 3, 1));
    EXPECT_EQ(OVDatePeriods::defaultBeginDate(fnd::CalendarUnitHour), cet(2024, 3, 13, 15, 40));

    // With weeks from Monday, the week of the spring-forward change ends an
    // hour before midnight: seven calendar days less 86400 fixed seconds.
    setPlatformLocale("de_DE");
    setNow(cet(2024, 3, 27, 9));
    EXPECT_EQ(OVDatePeriods::defaultWeekBeginDate(), cet(2024, 3, 25));
    // Monday 25 March plus seven calendar days is 1 April, 00:00 cest, or 22:00 UTC on 31 March.
    // Taking off 86,400 seconds gives 22:00 UTC on 30 March, which is 23:00 cet on Saturday.
    EXPECT_EQ(OVDatePeriods::defaultWeekEndDate(), cet(2024, 3, 30, 23));
}

TEST_F(OVDatePeriodsTest, ComparisonsAndCounts) {
    EXPECT_TRUE(
        OVDatePeriods::periodContainDate(cet(2024, 3, 1), cet(2024, 3, 1), cet(2024, 3, 31)));
    EXPECT_TRUE(
        OVDatePeriods::periodContainDate(cet(2024, 3, 31), cet(2024, 3, 1), cet(2024, 3, 31)));
    // Both bounds are inclusive but compared as exact moments, so an end at midnight leaves out
    // the rest of the last day.
    EXPECT_FALSE(OVDatePeriods::periodContainDate(cet(2024, 3, 31, 0, 0, 1), cet(2024, 3, 1),
                                                  cet(2024, 3, 31)));
    // A first period that surrounds the second is not reported.
    EXPECT_FALSE(OVDatePeriods::intersectPeriod(cet(2024, 3, 1), cet(2024, 3, 31), cet(2024, 3, 10),
                                                cet(2024, 3, 20)));
    // These are the same two periods as above, swapped; the order of the arguments decides the
    // answer.
    EXPECT_TRUE(OVDatePeriods::intersectPeriod(cet(2024, 3, 10), cet(2024, 3, 20), cet(2024, 3, 1),
                                               cet(2024, 3, 31)));
    // All three values compare as 10, and equality with a bound counts as inside.
    EXPECT_TRUE(OVDatePeriods::beetwenBeginDate(Date(10.7), Date(10.2), Date(10.9)));
    EXPECT_FALSE(OVDatePeriods::beetwenBeginDate(Date(11.1), Date(10.2), Date(10.9)));

    // The fixed count divides elapsed seconds by 86,400. The 23-hour day has 82,800 seconds and
    // gives 0, the 25-hour day has 90,000 and gives 1, and 36 hours backwards is -1.5, truncated
    // to -1.
    const struct {
        const char* name;
        int32_t actual;
        // monthsCountBetweenDate counts completed months, so 15 January to 14 March is 1, and an
        // absent second date also gives 1. calendarMonthsCountBetweenDate counts the months
        // touched, both ends included: 31 January to 1 March is 3.
        int32_t expected;
    } counts[] = {
        {"23-hour day", OVDatePeriods::daysCountBetweenDate(cet(2024, 3, 31), cest(2024, 4, 1)), 0},
        {"24-hour day", OVDatePeriods::daysCountBetweenDate(cet(2024, 3, 30), cet(2024, 3, 31)), 1},
        {"25-hour day", OVDatePeriods::daysCountBetweenDate(cest(2024, 10, 27), cet(2024, 10, 28)),
         1},
        {"backwards", OVDatePeriods::daysCountBetweenDate(cet(2024, 3, 2, 12), cet(2024, 3, 1)),
         -1},
        // Calendar days keep the time of day: a daylight-saving change does not shorten them.
        {"calendar days over the spring change",
         OVDatePeriods::calendarDaysCountBetweenDate(cet(2027, 3, 1, 10), cest(2027, 3, 29, 10)),
         28},
        {"fixed spans over the spring change",
         OVDatePeriods::daysCountBetweenDate(cet(2027, 3, 1, 10), cest(2027, 3, 29, 10)), 27},
        {"calendar days over the autumn change",
         OVDatePeriods::calendarDaysCountBetweenDate(cest(2024, 10, 1, 10), cet(2024, 10, 29, 10)),
         28},
        {"a second short of a calendar day",
         OVDatePeriods::calendarDaysCountBetweenDate(cet(2027, 3, 1, 10),
                                                     cest(2027, 3, 29, 9, 59, 59)),
         27},
        {"calendar days backwards",
         OVDatePeriods::calendarDaysCountBetweenDate(cest(2027, 3, 29, 10), cet(2027, 3, 1, 10)),
         -28},
        {"calendar days, part of a day backwards",
         OVDatePeriods::calendarDaysCountBetweenDate(cet(2024, 3, 2, 12), cet(2024, 3, 1)), -1},
        {"months to 14 March",
         OVDatePeriods::monthsCountBetweenDate(cet(2024, 1, 15), cet(2024, 3, 14)), 1},
        {"months to 15 March",
         OVDatePeriods::monthsCountBetweenDate(cet(2024, 1, 15), cet(2024, 3, 15)), 2},
        {"months to none", OVDatePeriods::monthsCountBetweenDate(cet(2024, 1, 15), std::nullopt),
         1},
        {"calendar months",
         OVDatePeriods::calendarMonthsCountBetweenDate(cet(2024, 1, 31), cet(2024, 3, 1)), 3},
        {"calendar months over the year end",
         OVDatePeriods::calendarMonthsCountBetweenDate(cet(2023, 12, 31), cet(2024, 1, 1)), 2},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(OVDatePeriodsTest, WholeSecondConversions) {
    EXPECT_EQ(OVDatePeriods::dateWithTimeInterval(0), std::nullopt);
    // Zero is tested before rounding, so 0.9 gives the date at 0 and not none. That date is itself
    // stored as 0, which reads back as none.
    EXPECT_EQ(OVDatePeriods::dateWithTimeInterval(0.9), Date(0));
    // Rounding goes down, not toward zero, so negative fractions move to the earlier second.
    EXPECT_EQ(OVDatePeriods::dateWithTimeInterval(-0.5), Date(-1));
    EXPECT_EQ(OVDatePeriods::timeInterval(std::nullopt), 0);
    EXPECT_EQ(OVDatePeriods::timeInterval(Date(1.7)), 1);
    EXPECT_EQ(OVDatePeriods::timeInterval(Date(-1.5)), -2);
    EXPECT_EQ(OVDatePeriods::dateWithDoubleString("1710079509"), Date(1710079509));
    // Leading space is skipped and parsing stops at the first character that is not part of the
    // number; 12.9 is then rounded down.
    EXPECT_EQ(OVDatePeriods::dateWithDoubleString(" 12.9xyz"), Date(12));
    EXPECT_EQ(OVDatePeriods::dateWithDoubleString("abc"), std::nullopt);
    EXPECT_EQ(OVDatePeriods::doubleDescription(Date(1710079509.8)), "1710079509");
    EXPECT_EQ(OVDatePeriods::doubleDescription(std::nullopt), "0");
}

class OVDatePeriodsReminderTest : public fnd::testing::SandboxTest {
protected:
    // The sandbox has to be in place before the shared defaults are reset, so the base call comes
    // first.
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
    }
    // The defaults object is shared, so a leftover setting would change the lead time in a later
    // test. The key is removed while the sandbox still exists.
    void TearDown() override {
        OVUserDefaults::standardUserDefaults().removeObjectForKey("notifiedSettings");
        SandboxTest::TearDown();
    }
    // As a member, the environment is in force before SetUp runs and until after TearDown.
    fnd::testing::DateEnvironment environment_{"America/New_York", "en_US",
                                               atOffset(-4, 2024, 3, 14, 16, 20, 5)};
};

TEST_F(OVDatePeriodsReminderTest, ReminderDatesKeepThePlansWallClockHour) {
    // New York springs forward on 10 March 2024.
    const Date plan = atOffset(-4, 2024, 3, 12, 10, 30, 45);
    auto& defaults = OVUserDefaults::standardUserDefaults();
    const struct {
        std::optional<int64_t> setting;
        // Setting 0 means 7 days: 12 March goes back to 5 March, still at 10:30 although the
        // offset changes from -4 to -5. The plan's 45 seconds are dropped, even for setting 7,
        // which is out of range and gives no lead time.
        Date expected;
    } cases[] = {
        {std::nullopt, atOffset(-5, 2024, 3, 5, 10, 30)},  // a missing setting reads as 0
        {0, atOffset(-5, 2024, 3, 5, 10, 30)},
        {2, atOffset(-5, 2024, 3, 9, 10, 30)},
        {3, atOffset(-4, 2024, 3, 11, 10, 30)},
        {7, atOffset(-4, 2024, 3, 12, 10, 30)},
    };
    for (const auto& c : cases) {
        if (c.setting) {
            // dateByAddingSettingsDays takes no setting argument, so each row passes its value
            // through the stored defaults.
            defaults.setInteger(*c.setting, "notifiedSettings");
        } else {
            defaults.removeObjectForKey("notifiedSettings");
        }
        EXPECT_EQ(OVDatePeriods::dateByAddingSettingsDays(plan), c.expected)
            << c.setting.value_or(-1);
    }

    // This call takes the setting as an argument and moves the date later, by the lead time in
    // seconds: 3 gives one day, 0 gives 7 × 86,400 = 604,800. Setting 4 is out of range and
    // returns the plan with its seconds intact.
    EXPECT_EQ(OVDatePeriods::dateBySubtractionSettingsDays(plan, 3),
              plan.addingTimeInterval(86400));
    EXPECT_EQ(OVDatePeriods::dateBySubtractionSettingsDays(plan, 0),
              plan.addingTimeInterval(604800));
    EXPECT_EQ(OVDatePeriods::dateBySubtractionSettingsDays(plan, 4), plan);
    // Takes the day from now and the time from the argument: 14 March at 08:15:20, with the offset
    // of that day.
    EXPECT_EQ(OVDatePeriods::currentNotificationDate(atOffset(-5, 2024, 1, 2, 8, 15, 20)),
              atOffset(-4, 2024, 3, 14, 8, 15, 20));
    // The reverse mix: the argument's day, 2 January, with the current time of 16:20:05 and the
    // winter offset.
    EXPECT_EQ(OVDatePeriods::dateFromCalendarDate(atOffset(-5, 2024, 1, 2, 8, 15, 20)),
              atOffset(-5, 2024, 1, 2, 16, 20, 5));
}

}  // namespace
}  // namespace orv
