/*
 * Checks GoalPeriodicity against bounds fixed in advance: which period holds a given moment, which
 * one comes before it, and what the period with a given number covers. A table of cases gives the
 * locale, type, creation date and asked date; the loop sets the locale, builds the object and
 * compares both answers through expectSame. The second test asks for periods by number instead of
 * by date. The cases sit on edges: a period's first and last second, the clock change and the turn
 * of the year.
 */
#include "app/domain/goals/GoalPeriodicity.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

using testing::cest;
using testing::cet;

// Adds nothing to DatesTest; the class gives these tests their own suite name.
class GoalPeriodicityTest : public testing::DatesTest {};

struct PeriodCase {
    const char* what;
    const char* locale;  // en_US weeks start on Sunday, en_GB on Monday
    GoalPeriodicityType type;
    fnd::Date created;
    fnd::Date asked;
    // The period of `asked`, none before the first period.
    std::optional<GoalDateInterval> period;
    // The period before it, none before or inside the first period.
    std::optional<GoalDateInterval> previous;
};

// Both bounds belong to the period: the expected ends are at 23:59:59, and the next period starts
// one second later.
GoalDateInterval span(fnd::Date start, fnd::Date end) {
    return {start, end};
}

void expectSame(const std::optional<GoalDateInterval>& actual,
                const std::optional<GoalDateInterval>& expected, const char* which) {
    // Fatal, so the dereferences below are reached only when both sides agree; when neither holds
    // a period there is nothing more to compare. It ends this helper alone, and the calling test
    // goes on.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << which;
    if (expected) {
        EXPECT_EQ(actual->startDate, expected->startDate) << which << " start";
        EXPECT_EQ(actual->endDate, expected->endDate) << which << " end";
    }
}

// Expected bounds are Berlin wall-clock times (CET +1, CEST +2 from 29 March 2026 02:00), worked
// out by hand from the calendar, not by the calendar code.
TEST_F(GoalPeriodicityTest, PeriodsOfEachTypeAroundTheirEdges) {
    // Shared by the edge cases of the goal made on 31 January: January is the first period, from
    // the start of the month and not from the creation day, so at 1 February 00:00:00 the answer
    // is February with January before it.
    const auto january = span(cet(2026, 1, 1), cet(2026, 1, 31, 23, 59, 59));
    const auto february = span(cet(2026, 2, 1), cet(2026, 2, 28, 23, 59, 59));
    // Two-week periods are laid end to end from the start of the first week: made on Thursday 26
    // March with Monday first, they start on 23 March, 6 April and 20 April, so 19 April 23:00 is
    // still in the second.
    const PeriodCase cases[] = {
        {"monthly made 31 January, asked 15 March: k = 2", "en_US", GoalPeriodicityTypeMonth,
         cet(2026, 1, 31, 10), cet(2026, 3, 15, 12),
         span(cet(2026, 3, 1), cest(2026, 3, 31, 23, 59, 59)),
         span(cet(2026, 2, 1), cet(2026, 2, 28, 23, 59, 59))},
        {"monthly, the first period's last second", "en_US", GoalPeriodicityTypeMonth,
         cet(2026, 1, 31, 10), cet(2026, 1, 31, 23, 59, 59), january, std::nullopt},
        {"monthly, the first period's first second", "en_US", GoalPeriodicityTypeMonth,
         cet(2026, 1, 31, 10), cet(2026, 1, 1), january, std::nullopt},
        {"monthly, one second after the first period", "en_US", GoalPeriodicityTypeMonth,
         cet(2026, 1, 31, 10), cet(2026, 2, 1), february, january},
        {"monthly, one second before the first period", "en_US", GoalPeriodicityTypeMonth,
         cet(2026, 1, 31, 10), cet(2025, 12, 31, 23, 59, 59), std::nullopt, std::nullopt},
        {"weekly, Monday first, the week of the clock change", "en_GB", GoalPeriodicityTypeWeek,
         cet(2026, 3, 26, 9), cest(2026, 3, 29, 23, 59, 59),
         span(cet(2026, 3, 23), cest(2026, 3, 29, 23, 59, 59)), std::nullopt},
        {"weekly, Monday first, the week after the clock change", "en_GB", GoalPeriodicityTypeWeek,
         cet(2026, 3, 26, 9), cest(2026, 4, 1, 8),
         span(cest(2026, 3, 30), cest(2026, 4, 5, 23, 59, 59)),
         span(cet(2026, 3, 23), cest(2026, 3, 29, 23, 59, 59))},
        {"weekly, Sunday first: the clock change opens the second week", "en_US",
         GoalPeriodicityTypeWeek, cet(2026, 3, 26, 9), cest(2026, 3, 29, 12),
         span(cet(2026, 3, 29), cest(2026, 4, 4, 23, 59, 59)),
         span(cet(2026, 3, 22), cet(2026, 3, 28, 23, 59, 59))},
        {"two weeks, Monday first, in the second period", "en_GB", GoalPeriodicityTypeTwoWeeks,
         cet(2026, 3, 26, 9), cest(2026, 4, 19, 23),
         span(cest(2026, 4, 6), cest(2026, 4, 19, 23, 59, 59)),
         span(cet(2026, 3, 23), cest(2026, 4, 5, 23, 59, 59))},
        {"two weeks, Monday first, the third period's first second", "en_GB",
         GoalPeriodicityTypeTwoWeeks, cet(2026, 3, 26, 9), cest(2026, 4, 20),
         span(cest(2026, 4, 20), cest(2026, 5, 3, 23, 59, 59)),
         span(cest(2026, 4, 6), cest(2026, 4, 19, 23, 59, 59))},
        {"quarterly made in February, asked in August", "en_US", GoalPeriodicityTypeQuarter,
         cet(2026, 2, 15), cest(2026, 8, 10), span(cest(2026, 7, 1), cest(2026, 9, 30, 23, 59, 59)),
         span(cest(2026, 4, 1), cest(2026, 6, 30, 23, 59, 59))},
        {"quarterly, inside the first quarter", "en_US", GoalPeriodicityTypeQuarter,
         cet(2026, 2, 15), cest(2026, 3, 31, 12),
         span(cet(2026, 1, 1), cest(2026, 3, 31, 23, 59, 59)), std::nullopt},
        {"yearly made on New Year's Eve, asked one second after", "en_US", GoalPeriodicityTypeYear,
         cet(2025, 12, 31, 23, 30), cet(2026, 1, 1),
         span(cet(2026, 1, 1), cet(2026, 12, 31, 23, 59, 59)),
         span(cet(2025, 1, 1), cet(2025, 12, 31, 23, 59, 59))},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the object is built and asked, because the weekly bounds depend on it: 26
        // March 2026 lies in the week from Monday 23 March in en_GB, but in the one from Sunday 22
        // March in en_US.
        setAppLocale(c.locale);
        auto periodicity = GoalPeriodicity::create(c.type, c.created);
        // Fatal in the test body itself: if no object comes back, the test ends and the cases
        // after this one do not run.
        ASSERT_TRUE(periodicity);
        expectSame(periodicity->dateIntervalForDate(c.asked), c.period, "period");
        expectSame(periodicity->previousDateIntervalForDate(c.asked), c.previous, "previous");
    }
}

// The k-th period is counted from the first one's start, so short months do not shift it.
TEST_F(GoalPeriodicityTest, NthPeriodCountsFromTheFirstStart) {
    auto monthly = GoalPeriodicity::create(GoalPeriodicityTypeMonth, cet(2026, 1, 31, 10));
    ASSERT_TRUE(monthly);
    EXPECT_EQ(monthly->periodUnit(), fnd::CalendarUnitMonth);
    EXPECT_EQ(monthly->numberOfUnits(), 1u);
    // Number 0 is the first period itself, which starts on 1 January although the goal was made on
    // the 31st.
    auto zero = monthly->dateIntervalForPeriodAfterInitial(0);
    EXPECT_EQ(zero.startDate, cet(2026, 1, 1));
    // Thirteen months after January 2026 is February 2027, a common year, so the end is the 28th.
    auto thirteenth = monthly->dateIntervalForPeriodAfterInitial(13);
    EXPECT_EQ(thirteenth.startDate, cet(2027, 2, 1));
    EXPECT_EQ(thirteenth.endDate, cet(2027, 2, 28, 23, 59, 59));
    auto quarterly = GoalPeriodicity::create(GoalPeriodicityTypeQuarter, cest(2026, 5, 20));
    ASSERT_TRUE(quarterly);
    // A quarter counts as three units, so the period after the one from 1 April starts on 1 July.
    EXPECT_EQ(quarterly->numberOfUnits(), 3u);
    EXPECT_EQ(quarterly->initialDateInterval().startDate, cest(2026, 4, 1));
    EXPECT_EQ(quarterly->dateIntervalForPeriodAfterInitial(1).startDate, cest(2026, 7, 1));
}

}  // namespace
}  // namespace orv
