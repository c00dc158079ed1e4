/*
 * Checks the vertical axis computation through static helpers, the chart view and the stateless
 * logic class. The range and label tables feed each row to both the view and the logic class.
 * Label texts depend on the locale, which the fixture installs before the test body runs.
 */
#include "app/kit/charts/LineChartViewLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/kit/charts/LineChartAxis.h"
#include "app/kit/charts/LineChartView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

class LineChartAxisTest : public testing::UIKitTest {
protected:
    LineChartAxisTest() { setLocale("en_US"); }
    // The locale manager is shared and outlives the fixture, so clearing the service keeps this
    // test's locale from reaching later tests.
    ~LineChartAxisTest() override { LocaleManager::shared().setLocaleService(nullptr); }
    // Replaces the service set before, so a test can switch locale between cases.
    void setLocale(const std::string& locale) {
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale(locale)));
    }
};

TEST(LineChartAxisExponents, DecimalAndGroupExponents) {
    struct Case {
        double value;
        int64_t decimal;
        int64_t group;
    };
    // Group exponents round down to a multiple of three, below zero too: 0.5 has decimal exponent
    // -1 and group -3, not 0. The value's sign is ignored, and zero gives 0 for both.
    const Case cases[] = {{0, 0, 0},        {0.5, -1, -3},  {999, 2, 0},    {1000, 3, 3},
                          {-1234, 3, 3},    {0.001, -3, -3}, {0.0009, -4, -6}, {1e6, 6, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LineChartAxis::decimalExponent(c.value), c.decimal);
        EXPECT_EQ(LineChartAxis::groupExponent(c.value), c.group);
    }
}

// The same ranges in both forms: the view (at most 7 rows) and the logic
// (3 rows, the row count reported plus one, a negative bottom pushed to a
// whole multiple of the factor).
TEST_F(LineChartAxisTest, BothFormsOverTheSameRanges) {
    struct Case {
        const char* name;
        double min;
        double max;
        // View form.
        double displayMin;
        double displayMax;
        double factor;
        int64_t rows;
        double step;
        double lowestLine;
        // Logic form with at most 3 rows.
        double bottom;
        double top;
        int64_t reportedRows;
        double logicStep;
    };
    // The logic form's top is the bottom plus rows times step, with one row fewer than reported:
    // flat at 1000 gives 999 + 2 * 1000 = 2999, while the view stops at 2000.
    const Case cases[] = {
        {"0 to 1234.56", 0, 1234.56, 0, 2000, 1000, 2, 1000, 0, 0, 2000, 3, 1000},
        {"0 to 100", 0, 100, 0, 100, 1, 7, 15, 0, 0, 102, 4, 34},
        {"-250 to 1800", -250, 1800, -250, 2000, 1000, 3, 1000, 0, -1000, 2000, 4, 1000},
        {"flat at 1000", 1000, 1000, 999, 2000, 1000, 2, 1000, 1000, 999, 2999, 3, 1000},
        {"all zero", 0, 0, -1, 1, 1, 2, 1, -1, -1, 1, 3, 1},
        {"only negative", -5000, -1200, -5000, -1000, 1000, 4, 1000, -5000, -5000, -1000, 3,
         2000},
        {"below 1", 0.5, 0.8, 0.5, 0.8, 0.001, 1, 0, 0.5, 0.5, 0.5, 2, 0},
    };
    const LineChartViewLogic logic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ui::create<LineChartView>(fnd::Rect(0, 0, 320, 200));
        view->setMinValue(c.min);
        view->setMaxValue(c.max);
        view->calculateDisplayValueForYAxis();
        EXPECT_DOUBLE_EQ(view->displayMinValue(), c.displayMin);
        EXPECT_DOUBLE_EQ(view->displayMaxValue(), c.displayMax);
        EXPECT_DOUBLE_EQ(view->roundingFactor(), c.factor);
        EXPECT_EQ(view->numberOfGridRows(), c.rows);
        EXPECT_DOUBLE_EQ(view->gridRowValue(), c.step);
        // Adding 0.0 turns a negative zero into plain zero.
        EXPECT_DOUBLE_EQ(view->minGridLineValue() + 0.0, c.lowestLine);

        const LineChartViewParameters p = logic.calculateDisplayValueForYAxis(c.min, c.max, 3);
        EXPECT_EQ(p.minValue(), c.min);
        EXPECT_EQ(p.maxValue(), c.max);
        EXPECT_DOUBLE_EQ(p.displayMinValue(), c.bottom);
        EXPECT_DOUBLE_EQ(p.displayMaxValue(), c.top);
        EXPECT_DOUBLE_EQ(p.minGridLineValue(), c.bottom);
        EXPECT_EQ(p.numberOfGridRows(), c.reportedRows);
        EXPECT_DOUBLE_EQ(p.gridRowValue(), c.logicStep);
        EXPECT_DOUBLE_EQ(p.roundingFactor(), c.factor);
    }
}

TEST_F(LineChartAxisTest, NoSearchBelowOneRow) {
    const LineChartViewParameters p =
        LineChartViewLogic().calculateDisplayValueForYAxis(0, 100, 0);
    // One row is still counted and reported as 1 + 1 = 2, but its step is 0, so the top lands on
    // the bottom.
    EXPECT_EQ(p.numberOfGridRows(), 2);
    EXPECT_EQ(p.gridRowValue(), 0);
    EXPECT_EQ(p.displayMaxValue(), p.displayMinValue());
}

TEST_F(LineChartAxisTest, CompactLabels) {
    struct Case {
        const char* locale;
        double value;
        double factor;
        std::string text;
    };
    // 1,250,000 over 1000 is 1250, which German writes as 1.250 before the suffix. Zero gets no
    // suffix whatever the factor, and neither do values with a factor of 1, 0.001 or below zero.
    const Case cases[] = {
        {"en_US", 0, 1'000'000, "0"},
        {"en_US", 142000, 1000, "142k"},
        {"en_US", 1'500'000, 1'000'000, "1.5M"},
        {"en_US", 1234.5, 1, "1,234.5"},
        {"en_US", 1234.567, 1, "1,234.57"},
        {"en_US", 2500, -1000, "2,500"},
        {"en_US", -2000, 1000, "-2k"},
        {"de_DE", 1'250'000, 1000, "1.250k"},
        {"de_DE", 0.25, 0.001, "0,25"},
    };
    const LineChartViewLogic logic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setLocale(c.locale);
        EXPECT_EQ(logic.compressedStringFromValue(c.value, c.factor), c.text);
        auto view = ui::create<LineChartView>();
        // The view takes the factor from its own field, the logic class as an argument; both must
        // give the same text.
        view->setRoundingFactor(c.factor);
        EXPECT_EQ(view->compressedStringFromValue(c.value), c.text);
    }
}

}  // namespace
}  // namespace orv
