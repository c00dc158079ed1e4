/*
 * Checks the widget chart built from a scripted series, so the expected axis and labels follow
 * from a few known points. The scripted logic hands back the items it was given and records the
 * range it was asked for, which lets a test look at the request as well as the result. The clock,
 * time zone and locale are pinned, because the default range depends on today and the date labels
 * on the locale. Between them the tests cover the axis range, the requested range, both kinds of
 * label and the empty series.
 */
#include "app/domain/goals/GoalWidgetChartBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/testing/ScriptedGoalReportLogic.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ScriptedGoalReportLogic;

// "Now" is 15 February 2024, noon, in UTC with the US English locale.
class GoalWidgetChartBuilderTest : public ::testing::Test {
protected:
    // The creation date lies in the month before the pinned now, so the goal's current monthly
    // period is a later one than the period it was made in.
    std::shared_ptr<Goal> goal(GoalType type, double sum) {
        auto g = Goal::create();
        g->setType(type);
        g->setSum(sum);
        g->setPeriodicityType(GoalPeriodicityTypeMonth);
        g->setCreationDate(utc(2024, 1, 10));
        return g;
    }
    // One point a day from `first`, holding the values in order.
    static std::vector<std::shared_ptr<DateReportItem>> daily(fnd::Date first,
                                                              const std::vector<double>& values) {
        std::vector<std::shared_ptr<DateReportItem>> items;
        for (size_t i = 0; i < values.size(); ++i) {
            // Adding 86400 seconds a day lands on the same hour each time because the tests run in
            // UTC, which has no clock changes.
            const fnd::Date day(first.timeIntervalSince1970() + 86400.0 * static_cast<double>(i));
            items.push_back(
                ScriptedGoalReportLogic::item(day, OVDateBounds::endOfDay(day), values[i]));
        }
        return items;
    }

    fnd::testing::DateEnvironment dates{"UTC", "en_US", utc(2024, 2, 15, 12)};
    ScriptedGoalReportLogic logic;
};

TEST_F(GoalWidgetChartBuilderTest, AxisHoldsTheSeriesAndTheGoalLine) {
    struct Case {
        const char* name;
        GoalType type;
        double sum;
        std::vector<double> values;
        // What the axis must reach at least (bottom, top).
        double mustReachLow;
        double mustReachHigh;
        // The range the axis was computed for.
        double low;
        double high;
    };
    // Except for debts, the target widens the range on whichever side it falls: 1000 raises the
    // top over 100 to 200, while 50 lowers the bottom under 100 to 300. For debts the target of
    // 5000 is left out and zero is the bound, unless the series already lies below it.
    const Case cases[] = {
        {"savings far below the target",
         GoalTypeSavings,
         1000,
         {100, 150, 200},
         100,
         1000,
         100,
         1000},
        {"savings above the target", GoalTypeSavings, 50, {100, 300, 200}, 50, 300, 50, 300},
        {"debt above zero: from zero, top is the highest value",
         GoalTypeLiabilities,
         5000,
         {300, 120, 50},
         0,
         300,
         0,
         300},
        {"debt below zero keeps its low",
         GoalTypeLiabilities,
         100,
         {-400, -250},
         -400,
         -250,
         -400,
         -250},
        {"expenses under the limit", GoalTypeReduceExpenses, 800, {700, 500, 90}, 90, 800, 90, 800},
        {"income over the target", GoalTypeIncreaseIncome, 400, {0, 250, 900}, 0, 900, 0, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic.setItems(daily(utc(2024, 2, 1), c.values));
        auto g = goal(c.type, c.sum);
        auto model = GoalWidgetChartBuilder::makeReportModel(*g, logic);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->values, c.values);
        const auto& axis = model->parameters;
        // minValue and maxValue are the range handed to the axis calculation and must match
        // exactly. The displayed bounds are rounded to grid lines, so they need only enclose it.
        EXPECT_DOUBLE_EQ(axis.minValue(), c.low);
        EXPECT_DOUBLE_EQ(axis.maxValue(), c.high);
        EXPECT_LE(axis.displayMinValue(), c.mustReachLow);
        EXPECT_GE(axis.displayMaxValue(), c.mustReachHigh);
        // One more than kMaxGridRows is accepted, so a model may carry up to 4 rows and as many
        // labels.
        EXPECT_LE(axis.numberOfGridRows(), GoalWidgetChartBuilder::kMaxGridRows + 1);
        ASSERT_EQ(model->yAxesLabels.size(), static_cast<size_t>(axis.numberOfGridRows()));
        ASSERT_TRUE(model->goalValue);
        // The goal value is passed on for debts too, even where the axis does not reach it, as
        // with 5000 over an axis from 0 to 300.
        EXPECT_DOUBLE_EQ(*model->goalValue, c.sum);
    }
}

TEST_F(GoalWidgetChartBuilderTest, RangeIsTheGoalReportsOwn) {
    // The two values do not matter here; they only keep the series from being empty, which would
    // give no model.
    logic.setItems(daily(utc(2024, 2, 1), {1, 2}));
    // Balance goals: 45 days up to the end of today.
    ASSERT_TRUE(GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeSavings, 10), logic));
    ASSERT_TRUE(logic.asked());
    // 45 days after 1 January is 15 February: 31 days to 1 February and 14 more.
    EXPECT_EQ(logic.asked()->first, utc(2024, 1, 1));
    EXPECT_EQ(logic.asked()->second, OVDateBounds::endOfDay(utc(2024, 2, 15)));
    // Category goals: the monthly period holding today (created 10 January).
    ASSERT_TRUE(GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeIncreaseIncome, 10), logic));
    EXPECT_EQ(logic.asked()->first, utc(2024, 2, 1));
    // The period is the whole calendar month, 1 to 29 February in the leap year 2024, although the
    // goal was created on the 10th.
    EXPECT_EQ(logic.asked()->second, utc(2024, 2, 29, 23, 59, 59));
}

TEST_F(GoalWidgetChartBuilderTest, DateLabelsShowTheYearOnlyAcrossNewYear) {
    struct Case {
        const char* name;
        fnd::Date first;
        size_t days;
        const char* start;
        const char* end;
    };
    // The end label follows from the number of daily points: three from 1 February end on the 3rd,
    // and four from 30 December end on 2 January. The second series crosses the year, so both of
    // its labels carry one.
    const Case cases[] = {
        {"inside one year", utc(2024, 2, 1), 3, "Feb 01", "Feb 03"},
        {"across New Year", utc(2023, 12, 30), 4, "Dec 30, 2023", "Jan 2, 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic.setItems(daily(c.first, std::vector<double>(c.days, 5.0)));
        auto model = GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeSavings, 10), logic);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->xAxesStartValueLabel, c.start);
        EXPECT_EQ(model->xAxesEndValueLabel, c.end);
    }
    // The end label is the last point's end date, not its start.
    auto items = daily(utc(2024, 12, 30), {1, 1});
    // Both points start in 2024; only this end date lies in 2025. The year in the expected label
    // shows that the choice of format looks at the end date too.
    items.back()->setEndDate(utc(2025, 1, 3));
    logic.setItems(items);
    auto model = GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeSavings, 10), logic);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->xAxesEndValueLabel, "Jan 3, 2025");
}

TEST_F(GoalWidgetChartBuilderTest, GridLabelsGoUpFromTheLowestLineInThousandsOrMillions) {
    struct Case {
        const char* name;
        double sum;
        std::vector<double> values;
        const char* suffix;
    };
    // In each case the target is the highest number, so it sets the top of the axis and with it
    // the unit: 300, 9000 and 5,000,000.
    const Case cases[] = {
        {"units", 300, {40, 180, 100, 250}, ""},
        {"thousands", 9000, {2000, 4000}, "k"},
        {"millions", 5'000'000, {1'000'000, 2'500'000}, "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic.setItems(daily(utc(2024, 2, 1), c.values));
        auto model = GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeSavings, c.sum), logic);
        ASSERT_TRUE(model);
        const auto& axis = model->parameters;
        // With at least two lines there is a grid step to check, and the loop below cannot pass by
        // having nothing to look at.
        ASSERT_GE(model->yAxesLabels.size(), 2u);
        for (size_t row = 0; row < model->yAxesLabels.size(); ++row) {
            // Repeats the builder's own formula, so label number row is checked against the line
            // it belongs to.
            const double line = axis.minGridLineValue() + axis.gridRowValue() * double(row);
            const std::string& label = model->yAxesLabels[row];
            // A line at zero reads plain "0" in all units, so it is taken out before the suffix
            // check.
            if (line == 0) {
                EXPECT_EQ(label, "0");
                continue;
            }
            // An empty suffix marks the units case, where the label must end in neither letter.
            if (*c.suffix) {
                EXPECT_TRUE(label.ends_with(c.suffix)) << label;
            } else {
                EXPECT_TRUE(!label.ends_with("k") && !label.ends_with("M")) << label;
            }
        }
        // The lowest line comes first.
        EXPECT_LT(axis.minGridLineValue(), axis.minGridLineValue() + axis.gridRowValue());
    }
}

// A target alone is not enough for a chart: the goal line at 100 is there, but without points the
// builder returns no model.
TEST_F(GoalWidgetChartBuilderTest, NoSeriesNoChart) {
    logic.setItems({});
    EXPECT_FALSE(GoalWidgetChartBuilder::makeReportModel(*goal(GoalTypeSavings, 100), logic));
}

}  // namespace
}  // namespace orv
