/*
 * Checks the numbers of a chart's layout without drawing anything: a test takes a sample report,
 * builds a chart from it through chartOf and compares the returned layout with positions worked
 * out by hand. The box is 200 by 100 throughout, so the drawing area is 185 by 85, and heights
 * follow from one scale, the area's height over the value range. The later tests bend the report
 * or the redaction: a blank report, the placeholder, counts and ranges that do not fit together,
 * and values beyond the range.
 */
#include "extensions/widgets/views/WKLineChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "extensions/widgets/data/GoalsWidgetSamples.h"

namespace orv::widgets {
namespace {

const WKLineChartColorModel kChartColors{
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};

// Line width, colours and font are fixed here because no expectation below depends on them.
WKLineChartView chartOf(GoalWidgetReportModel report, fnd::Size size = {200, 100}) {
    return WKLineChartView(std::move(report), size, 4, kChartColors, fnd::Font("Sans", 9, 500));
}

TEST(WKLineChartViewTest, TheSampleReportInA200By100BoxLandsOnItsPointsLinesAndLabels) {
    const WKLineChartLayout layout = chartOf(makeSampleReport()).layout({});
    EXPECT_NEAR(layout.areaWidth, 185, 1e-9);
    EXPECT_NEAR(layout.areaHeight, 85, 1e-9);
    // 85 points over a value range of 16, the span of the labels 0 to 16, give 85 / 16 = 5.3125
    // points a unit.
    EXPECT_NEAR(layout.scale, 5.3125, 1e-9);
    EXPECT_NEAR(layout.base, 0, 1e-9);

    // Five lines cut the height into four steps of 85 / 4 = 21.25, counted from the top edge down.
    const double grid[] = {0, 21.25, 42.5, 63.75, 85};
    ASSERT_EQ(layout.gridLineYs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(layout.gridLineYs[i], grid[i], 1e-9) << i;
    }

    // y runs down, so a value v lies at 85 − v × 5.3125: 31.875 is the value 10, and 0 is the top
    // of the range, 16. x goes from the area's left edge at 15 to the box's right edge at 200.
    const fnd::Point points[] = {
        {15, 31.875}, {61.25, 21.25}, {107.5, 58.4375}, {153.75, 69.0625}, {200, 0}};
    ASSERT_EQ(layout.linePoints.size(), 5u);
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_NEAR(layout.linePoints[j].x, points[j].x, 1e-9) << j;
        EXPECT_NEAR(layout.linePoints[j].y, points[j].y, 1e-9) << j;
    }
    // The step between points is AW / (m − 1).
    EXPECT_NEAR(layout.linePoints[1].x - layout.linePoints[0].x, 46.25, 1e-9);

    // A goal of 14 lies at 85 − 14 × 5.3125 = 10.625.
    ASSERT_TRUE(layout.goalLineY);
    EXPECT_NEAR(*layout.goalLineY, 10.625, 1e-9);

    const char* labels[] = {"16", "12", "8", "4", "0"};
    // A label's centre is 1.5 points below its grid line, so the lowest one reaches 86.5, past the
    // area's bottom edge at 85.
    const double labelYs[] = {1.5, 22.75, 44, 65.25, 86.5};
    ASSERT_EQ(layout.valueLabels.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(layout.valueLabels[i].text, labels[i]);
        EXPECT_NEAR(layout.valueLabels[i].center.x, 8, 1e-9);
        EXPECT_NEAR(layout.valueLabels[i].center.y, labelYs[i], 1e-9);
    }
    EXPECT_NEAR(layout.dateRowCenterY, 95, 1e-9);
    EXPECT_EQ(layout.gridOpacity, 1);
    EXPECT_EQ(layout.lineOpacity, 1);
}

TEST(WKLineChartViewTest, ABlankReportDrawsFourGridLinesAndNothingElse) {
    const WKLineChartLayout layout = chartOf(makeBlankReport()).layout({});
    // The range is nothing: the scale is the area's height, never a division by zero.
    EXPECT_NEAR(layout.scale, 85, 1e-9);
    // Four lines make three steps of 85 / 3 each.
    const double grid[] = {0, 85.0 / 3, 2 * 85.0 / 3, 85};
    ASSERT_EQ(layout.gridLineYs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(layout.gridLineYs[i], grid[i], 1e-9);
    }
    // The labels keep their places, one a grid line, but carry no text.
    ASSERT_EQ(layout.valueLabels.size(), 4u);
    for (const auto& label : layout.valueLabels) {
        EXPECT_EQ(label.text, "");
    }
    EXPECT_TRUE(layout.linePoints.empty());
    EXPECT_FALSE(layout.goalLineY);
}

TEST(WKLineChartViewTest, ThePlaceholderFadesTheGridAndLineAndLeavesTheGoalOut) {
    const WKLineChartLayout layout =
        chartOf(makeSampleReport()).layout(wk::RedactionReasons::placeholder());
    EXPECT_EQ(layout.gridOpacity, 0.3);
    EXPECT_EQ(layout.lineOpacity, 0.3);
    EXPECT_FALSE(layout.goalLineY);
    // The points stay where they are.
    ASSERT_EQ(layout.linePoints.size(), 5u);
    EXPECT_NEAR(layout.linePoints[2].y, 58.4375, 1e-9);
}

TEST(WKLineChartViewTest, ReportsTheApplicationNeverWritesAreDrawnWithoutDividingByZero) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<std::string> labels;
        int64_t rows;
        double displayMin;
        double displayMax;
        size_t gridLines;
        size_t valueLabels;
        size_t points;
        double scale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The grid follows the number of labels, whatever the row count says. Value labels appear only
    // where the row count equals the number of labels and is at least two. The scale is 85 / 10 =
    // 8.5 for a range of 10 in either direction, and the area's height, 85, when a bound is not a
    // number.
    const Case cases[] = {
        {"one value: no line", {5}, {"0", "10"}, 2, 0, 10, 2, 2, 0, 8.5},
        {"no values", {}, {"0", "10"}, 2, 0, 10, 2, 2, 0, 8.5},
        {"one row: no labels", {1, 2}, {"0"}, 1, 0, 10, 1, 0, 2, 8.5},
        {"no rows", {1, 2}, {}, 0, 0, 10, 0, 0, 2, 8.5},
        {"fewer labels than rows", {1, 2}, {"0", "5"}, 3, 0, 10, 2, 0, 2, 8.5},
        {"a negative row count", {1, 2}, {"0", "5"}, -2, 0, 10, 2, 0, 2, 8.5},
        {"a range of no number", {1, 2}, {"0", "5"}, 2, 0, nan, 2, 2, 2, 85},
        {"a reversed range", {1, 2}, {"0", "5"}, 2, 10, 0, 2, 2, 2, 8.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalWidgetReportModel report = makeSampleReport();
        report.values = c.values;
        report.yAxesLabels = c.labels;
        report.parameters = LineChartViewParameters(c.displayMax, c.displayMin, c.displayMax,
                                                    c.displayMin, 1, c.rows, 0, 5);
        const WKLineChartLayout layout = chartOf(report).layout({});
        EXPECT_EQ(layout.gridLineYs.size(), c.gridLines);
        EXPECT_EQ(layout.valueLabels.size(), c.valueLabels);
        EXPECT_EQ(layout.linePoints.size(), c.points);
        EXPECT_NEAR(layout.scale, c.scale, 1e-9);
        for (double y : layout.gridLineYs) {
            EXPECT_TRUE(std::isfinite(y));
        }
        for (const auto& label : layout.valueLabels) {
            EXPECT_TRUE(std::isfinite(label.center.y));
        }
    }
}

TEST(WKLineChartViewTest, ValuesOutsideTheRangeLieBeyondTheAreaAndAGoalOnItsValue) {
    GoalWidgetReportModel report = makeSampleReport();
    // With 5.3125 points a unit, −4 lies 21.25 below the bottom edge and 20 lies 21.25 above the
    // top edge: nothing is clamped. 14 equals the goal, so both share one height.
    report.values = {-4, 14, 20};
    const WKLineChartLayout layout = chartOf(report).layout({});
    ASSERT_EQ(layout.linePoints.size(), 3u);
    EXPECT_NEAR(layout.linePoints[0].y, 85 + 4 * 5.3125, 1e-9);
    EXPECT_NEAR(layout.linePoints[1].y, *layout.goalLineY, 1e-9);
    EXPECT_NEAR(layout.linePoints[2].y, -4 * 5.3125, 1e-9);
}

}  // namespace
}  // namespace orv::widgets
