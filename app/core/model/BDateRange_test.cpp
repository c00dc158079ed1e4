/*
 * Checks BDateRange against a clock the tests set themselves, with expected instants written in
 * Berlin winter time (cet) or summer time (cest). The main pattern is a round trip: build the
 * range of a period type, compare its dates, then ask selectedPeriod for the type. The clock has
 * to be set before the range is built and left alone until it is read back, because both steps
 * look at the current day. Other tests cover reversed, open and dateless ranges, equality and the
 * lists of offered types.
 */
#include "app/core/model/BDateRange.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "platform/foundation/testing/DeviceScope.h"

namespace orv {
namespace {

using fnd::Date;
using testing::cest;
using testing::cet;

// setToday takes winter time only; tests set on a summer day call setNow with cest instead.
class BDateRangeTest : public testing::DatesTest {
protected:
    // Noon on a winter day in Berlin.
    void setToday(int y, int m, int d) { setNow(cet(y, m, d, 12)); }
};

TEST_F(BDateRangeTest, RangesCoverWholeDays) {
    const auto range =
        BDateRange::dateRangeWithStartDate(cest(2024, 5, 3, 10, 15), cest(2024, 5, 5, 8));
    EXPECT_EQ(range->startDate(), cest(2024, 5, 3));
    EXPECT_EQ(range->endDate(), cest(2024, 5, 5, 23, 59, 59));
    // 3 May 0:00 to 5 May 23:59:59 is 259199 s, just under 3 days, and rounds up to 3.
    EXPECT_EQ(range->lengthInDays(), 3);
    EXPECT_TRUE(range->containsDate(cest(2024, 5, 3)));
    EXPECT_TRUE(range->containsDate(cest(2024, 5, 5, 23, 59, 59)));
    EXPECT_FALSE(range->containsDate(cest(2024, 5, 6)));
    EXPECT_FALSE(range->containsDate(cest(2024, 5, 2, 23, 59, 59)));

    // The day the clocks go forward has 23 hours and still counts as one day.
    const auto shortDay = BDateRange::oneDayRangeWithDate(cest(2024, 3, 31, 15));
    // The day begins in winter time and ends in summer time, so the two expected instants use
    // different helpers and lie 82799 s apart.
    EXPECT_EQ(shortDay->startDate(), cet(2024, 3, 31));
    EXPECT_EQ(shortDay->endDate(), cest(2024, 3, 31, 23, 59, 59));
    EXPECT_EQ(shortDay->lengthInDays(), 1);

    // Each side is widened by itself: the absent start stays absent while 9:00 still moves to the
    // end of its day.
    const auto open = BDateRange::dateRangeWithStartDate(std::nullopt, cet(2024, 3, 1, 9));
    EXPECT_EQ(open->startDate(), std::nullopt);
    EXPECT_EQ(open->endDate(), cet(2024, 3, 1, 23, 59, 59));
}

TEST_F(BDateRangeTest, ReversedRangesAreNormalized) {
    // Built with the constructor, which keeps the dates exactly as given; dateRangeWithStartDate
    // would have moved them to the edges of their days.
    const BDateRange reversed(cet(2024, 3, 20), cet(2024, 3, 10));
    EXPECT_TRUE(reversed.containsDate(cet(2024, 3, 15)));
    EXPECT_TRUE(reversed.containsDate(cet(2024, 3, 10)));
    EXPECT_FALSE(reversed.containsDate(cet(2024, 3, 21)));
    const auto normalized = reversed.normalizedPeriod();
    EXPECT_EQ(normalized->startDate(), cet(2024, 3, 10));
    EXPECT_EQ(normalized->endDate(), cet(2024, 3, 20));

    // An open side stays open where it was given.
    const BDateRange untilMarch(std::nullopt, cet(2024, 3, 10));
    EXPECT_TRUE(untilMarch.containsDate(cet(1999, 1, 1)));
    EXPECT_FALSE(untilMarch.containsDate(cet(2024, 3, 11)));
    // With one date absent there is nothing to swap, so the end must not move over to the start.
    EXPECT_EQ(untilMarch.normalizedPeriod()->startDate(), std::nullopt);
}

TEST_F(BDateRangeTest, RangesWithoutDatesContainEverythingAndEqualNothing) {
    // 16 and -1 lie just outside the enum's 0 to 15 and must take the same path as the two types
    // without dates.
    for (int64_t type :
         {int64_t(BDateRange::Custom), int64_t(BDateRange::AllDates), int64_t(16), int64_t(-1)}) {
        const auto range = BDateRange::dateRangeWithPeriodType(type);
        SCOPED_TRACE(type);
        EXPECT_EQ(range->startDate(), std::nullopt);
        EXPECT_EQ(range->endDate(), std::nullopt);
        EXPECT_TRUE(range->containsDate(Date::distantPast()));
        EXPECT_TRUE(range->containsDate(Date::distantFuture()));
        EXPECT_EQ(range->lengthInDays(), 0);
        // Holds for AllDates too: its type cannot be recovered from the range, so whoever needs it
        // has to keep it separately.
        EXPECT_EQ(range->selectedPeriod(), BDateRange::Custom);
        // Equality needs both dates present, so even comparing a dateless range with itself fails.
        EXPECT_FALSE(range->isEqual(*range));
        EXPECT_FALSE(range->isEqual(BDateRange()));
    }
}

TEST_F(BDateRangeTest, PeriodTypesNowAndBack) {
    setToday(2024, 3, 15);
    // On 15 March 2024 these types all cover different days, which the read-back below depends on.
    // The nearest miss is Next30Days, ending 13 April: one day later it would read as NextMonth.
    // Ends after the clock change on 31 March are in summer time although the day set is in winter
    // time.
    const struct {
        int64_t type;
        Date start;
        Date end;
    } cases[] = {
        {BDateRange::ThisMonth, cet(2024, 3, 1), cest(2024, 3, 31, 23, 59, 59)},
        {BDateRange::LastMonth, cet(2024, 2, 1), cet(2024, 2, 29, 23, 59, 59)},
        {BDateRange::ThisYear, cet(2024, 1, 1), cet(2024, 12, 31, 23, 59, 59)},
        {BDateRange::LastYear, cet(2023, 1, 1), cet(2023, 12, 31, 23, 59, 59)},
        {BDateRange::Last7Days, cet(2024, 3, 9), cet(2024, 3, 15, 23, 59, 59)},
        {BDateRange::Last30Days, cet(2024, 2, 15), cet(2024, 3, 15, 23, 59, 59)},
        {BDateRange::Last90Days, cet(2023, 12, 17), cet(2024, 3, 15, 23, 59, 59)},
        {BDateRange::Next7Days, cet(2024, 3, 15), cet(2024, 3, 21, 23, 59, 59)},
        {BDateRange::Next30Days, cet(2024, 3, 15), cest(2024, 4, 13, 23, 59, 59)},
        {BDateRange::Next90Days, cet(2024, 3, 15), cest(2024, 6, 12, 23, 59, 59)},
        {BDateRange::RestOfThisMonth, cet(2024, 3, 15), cest(2024, 3, 31, 23, 59, 59)},
        {BDateRange::NextMonth, cest(2024, 4, 1), cest(2024, 4, 30, 23, 59, 59)},
        {BDateRange::RestOfThisYear, cet(2024, 3, 15), cet(2024, 12, 31, 23, 59, 59)},
        {BDateRange::NextYear, cet(2025, 1, 1), cet(2025, 12, 31, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto range = BDateRange::dateRangeWithPeriodType(c.type);
        EXPECT_EQ(range->startDate(), c.start);
        EXPECT_EQ(range->endDate(), c.end);
        EXPECT_EQ(range->selectedPeriod(), c.type);
        // The second range is built anew, so this compares dates and not the object with itself.
        EXPECT_TRUE(range->isEqual(*BDateRange::dateRangeWithPeriodType(c.type)));
    }
    EXPECT_EQ(BDateRange::dateRangeWithPeriodType(BDateRange::Last7Days)->lengthInDays(), 7);
}

TEST_F(BDateRangeTest, PeriodTypesAtMonthAndYearEnds) {
    // 31 January has no counterpart in February. The start must come from the day after the
    // month's end, not from adding a month to today.
    setToday(2024, 1, 31);
    auto next = BDateRange::dateRangeWithPeriodType(BDateRange::NextMonth);
    EXPECT_EQ(next->startDate(), cet(2024, 2, 1));
    EXPECT_EQ(next->endDate(), cet(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(next->selectedPeriod(), BDateRange::NextMonth);

    setToday(2023, 3, 15);
    auto last = BDateRange::dateRangeWithPeriodType(BDateRange::LastMonth);
    // 2023 is not a leap year, so the same rule that gives 29 February in 2024 has to stop at the
    // 28th here.
    EXPECT_EQ(last->endDate(), cet(2023, 2, 28, 23, 59, 59));

    // The same round trip with start, end and clock all in summer time: six days back from 10 June
    // is 4 June.
    setNow(cest(2024, 6, 10, 12));
    auto week = BDateRange::dateRangeWithPeriodType(BDateRange::Last7Days);
    EXPECT_EQ(week->startDate(), cest(2024, 6, 4));
    EXPECT_EQ(week->endDate(), cest(2024, 6, 10, 23, 59, 59));
    EXPECT_EQ(week->selectedPeriod(), BDateRange::Last7Days);
}

TEST_F(BDateRangeTest, SelectedPeriodTriesTheTypesInOrder) {
    setToday(2024, 3, 15);
    // Today to the day before the same date next month reads as next month.
    EXPECT_EQ(
        BDateRange::dateRangeWithStartDate(cet(2024, 3, 15), cest(2024, 4, 14))->selectedPeriod(),
        BDateRange::NextMonth);
    // Today to the day before the same date next year reads as next year.
    EXPECT_EQ(
        BDateRange::dateRangeWithStartDate(cet(2024, 3, 15), cet(2025, 3, 14))->selectedPeriod(),
        BDateRange::NextYear);
    // The start is today, but 16 March is the end of none of the periods that start today.
    EXPECT_EQ(
        BDateRange::dateRangeWithStartDate(cet(2024, 3, 15), cet(2024, 3, 16))->selectedPeriod(),
        BDateRange::Custom);
    // The start fits this month and the end is a day short of 31 March. The start alone must not
    // decide, and no later test matches either.
    EXPECT_EQ(
        BDateRange::dateRangeWithStartDate(cet(2024, 3, 1), cet(2024, 3, 30))->selectedPeriod(),
        BDateRange::Custom);
    // Whole seconds decide: a start a fraction into the day still matches.
    const BDateRange fraction(cet(2024, 3, 1).addingTimeInterval(0.5),
                              cest(2024, 3, 31, 23, 59, 59));
    // The extra half second is dropped before the comparison with 1 March 0:00.
    EXPECT_EQ(fraction.selectedPeriod(), BDateRange::ThisMonth);

    // On the first of a month, ranges from today that are not the month read back as themselves.
    setNow(cest(2024, 4, 1, 12));
    // The start is also the first of this month, but 7 April is not its end, so the search has to
    // go on to the ranges that start today.
    EXPECT_EQ(BDateRange::dateRangeWithPeriodType(BDateRange::Next7Days)->selectedPeriod(),
              BDateRange::Next7Days);
    // On 1 April both types cover 1 to 30 April, and ThisMonth is tested first. The type read back
    // may therefore differ from the one the range was built with.
    EXPECT_EQ(BDateRange::dateRangeWithPeriodType(BDateRange::RestOfThisMonth)->selectedPeriod(),
              BDateRange::ThisMonth);
    // On 1 January this year's range reads as this year.
    setToday(2024, 1, 1);
    EXPECT_EQ(BDateRange::dateRangeWithPeriodType(BDateRange::RestOfThisYear)->selectedPeriod(),
              BDateRange::ThisYear);
    // 1 to 30 January is one day short of the month, so it does not turn into ThisMonth as the
    // same type would in a month of 30 days.
    EXPECT_EQ(BDateRange::dateRangeWithPeriodType(BDateRange::Next30Days)->selectedPeriod(),
              BDateRange::Next30Days);
}

TEST_F(BDateRangeTest, EqualityCopiesAndDescription) {
    const auto a = BDateRange::dateRangeWithPeriodType(BDateRange::ThisMonth);
    const auto copy = a->copy();
    // Compares the pointers: the copy must be a separate object, so that the setter below leaves
    // the original alone.
    EXPECT_NE(copy, a);
    EXPECT_TRUE(copy->isEqual(*a));
    EXPECT_EQ(copy->hash(), a->hash());
    // One second is enough to break equality, though both ends still fall within a second of each
    // other.
    copy->setEndDate(a->endDate()->addingTimeInterval(1));
    EXPECT_FALSE(copy->isEqual(*a));
    // An object of another class fails the cast inside isEqual and gives false.
    EXPECT_FALSE(a->isEqual(fnd::Object()));
    EXPECT_EQ(BDateRange(cet(2024, 3, 1), std::nullopt).description(),
              "startDate = 2024-03-01 00:00:00 +0100; endDate = (null)");
}

TEST_F(BDateRangeTest, OfferedTypesAndNames) {
    // Written as plain numbers, these also pin the enum's values, which filter settings store:
    // renumbering a type would fail here. The order counts as well.
    const std::vector<int64_t> fact = {5, 6, 7, 1, 2, 3, 4};
    const std::vector<int64_t> plan = {8, 9, 10, 11, 12, 13, 14};
    {
        // The inner blocks end the phone setting before the tablet one begins, as both lists
        // depend on the device at the time of the call.
        fnd::testing::DeviceScope phone(fnd::UserInterfaceIdiom::Phone);
        auto withCustom = fact;
        withCustom.push_back(0);
        EXPECT_EQ(BDateRange::factPeriodTypes(), withCustom);
        withCustom = plan;
        withCustom.push_back(0);
        EXPECT_EQ(BDateRange::planPeriodTypes(), withCustom);
    }
    {
        fnd::testing::DeviceScope pad(fnd::UserInterfaceIdiom::Pad);
        EXPECT_EQ(BDateRange::factPeriodTypes(), fact);
        EXPECT_EQ(BDateRange::planPeriodTypes(), plan);
    }
    EXPECT_EQ(BDateRange::periodTypeName(BDateRange::ThisMonth), "This month");
    // Two types share this text, so a name cannot be turned back into a type.
    EXPECT_EQ(BDateRange::periodTypeName(BDateRange::RestOfThisMonth), "This month");
    EXPECT_EQ(BDateRange::periodTypeName(BDateRange::AllDates), "All time");
    // The first values past either end of the key table give an empty name and must not index it.
    EXPECT_EQ(BDateRange::periodTypeName(16), "");
    EXPECT_EQ(BDateRange::periodTypeName(-1), "");
}

}  // namespace
}  // namespace orv
