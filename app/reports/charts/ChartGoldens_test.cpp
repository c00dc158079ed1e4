/*
 * Renders the pie and line charts from fixed data and compares the images with stored goldens. Two
 * in-memory data sources feed the charts, and the fixture pins the theme, locale and window so
 * that a picture depends on the chart code rather than on the machine's settings. Each test puts a
 * chart in the window, reloads it, drives it by time or touch, and then calls expectGolden.
 * Interaction tests check the selection first, so a missed touch is reported as such and not as an
 * image difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dates/LocaleManager.h"
#include "app/foundation/dates/testing/FixedLocaleService.h"
#include "app/reports/charts/LineChartView.h"
#include "app/reports/charts/XYPieChart.h"
#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The values add up to 100, so each one reads directly as a percentage of the circle. The tap
// position in the selection test relies on this.
class FiveSlices : public XYPieChartDataSource {
public:
    uint64_t numberOfSlicesInPieChart(XYPieChart&) override { return 5; }
    double valueForSliceAtIndex(XYPieChart&, uint64_t index) override {
        const double values[] = {35, 25, 20, 12, 8};
        return values[index];
    }
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart&, uint64_t index) override {
        const cg::Color colors[] = {cg::Color(0.16, 0.5, 0.73), cg::Color(0.9, 0.49, 0.13),
                                    cg::Color(0.18, 0.8, 0.44), cg::Color(0.91, 0.3, 0.24),
                                    cg::Color(0.61, 0.35, 0.71)};
        return colors[index];
    }
};

// Three lines of twelve monthly balances.
class Balances : public LineChartViewDataSource {
public:
    int64_t numberOfLinesInLineChartView(LineChartView&) override { return 3; }
    int64_t numberOfPointsInLineChartView(LineChartView&) override { return 12; }
    double valueForLine(LineChartView&, int64_t line, int64_t point) override {
        const double base[] = {42000, 26000, 9000};
        const double slope[] = {-2600, 900, 1500};
        return base[line] + slope[line] * static_cast<double>(point) +
               1800 * std::sin(static_cast<double>(point + line * 3));
    }
    std::string labelForPointIndex(LineChartView&, int64_t point) override {
        const char* months[] = {"Jan 2026", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul",      "Aug", "Sep", "Oct", "Nov", "Dec 2026"};
        return months[point];
    }
    cg::Color colorForLineIndex(LineChartView&, int64_t line) override {
        const cg::Color colors[] = {cg::Color(0.85, 0.25, 0.2), cg::Color(0.15, 0.45, 0.85),
                                    cg::Color(0.2, 0.65, 0.3)};
        return colors[line];
    }
    std::string infoStringForLineIndexSet(LineChartView& view, const std::set<int64_t>& lines,
                                          int64_t point) override {
        // Only the lowest index in the set is described, so the set must hold at least one line.
        const int64_t line = *lines.begin();
        const char* names[] = {"Car loan", "Mortgage", "Credit card"};
        return std::string(names[line]) + ": " +
               view.compressedStringFromValue(valueForLine(view, line, point));
    }
};

class ChartGoldenTest : public testing::UIKitTest {
protected:
    // The colours and locale are set before a test creates its chart, so the first drawing already
    // uses them.
    ChartGoldenTest() : UIKitTest(Measurer::Drawing) {
        theme().setTheme("look", testing::lookTheme(testing::LookTheme::Light));
        theme().current().colors["sumTextColor"] = cg::Color::white();
        theme().current().colors["dateRangeFocusedTextColor"] = cg::Color::white();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window_->setBackgroundColor(cg::Color::white());
        window_->makeKeyAndVisible();
    }
    ~ChartGoldenTest() override {
        // The locale service is shared by the whole process, so it is cleared here to keep the
        // fixed locale out of later tests.
        window_->setHidden(true);
        LocaleManager::shared().setLocaleService(nullptr);
    }
    void expectGolden(ui::View& view, const std::string& name) {
        auto image = ui::Renderer::imageOfView(view, 3, true);
        // A fatal assertion leaves only this helper, not the calling test; it is here to keep the
        // null image from being dereferenced below.
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/reports/charts/testing/goldens/" + name)));
    }
    // The chart sits at the window's origin, so chart coordinates can be used as tap coordinates.
    // The caller still has to call reloadData, after choosing the animation mode it wants.
    std::shared_ptr<XYPieChart> pie() {
        auto chart = ui::create<XYPieChart>(fnd::Rect(0, 0, 300, 300));
        chart->setBackgroundColor(cg::Color::white());
        chart->setDataSource(slices_);
        window_->addSubview(chart);
        return chart;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<FiveSlices> slices_ = std::make_shared<FiveSlices>();
};

TEST_F(ChartGoldenTest, PieOfFiveSlicesWithOneSelected) {
    auto chart = pie();
    chart->reloadData();
    ui::testing::runUntilIdle();
    // A tap in the middle of the ring of the second slice.
    const double angle = 3 * M_PI / 2 + 2 * M_PI * (0.35 + 0.125);
    // The slice starts at 35% and spans 25%, so its middle is at 47.5%, measured from the top of
    // the circle. That makes 270 + 171 = 441 degrees, the same as 81. The radius is halfway
    // between 0.55 * 140 and 140, which is 108.5, so the tap lands near (167, 257).
    const double radius = 140 * (1 + 0.55) / 2;
    ui::input::tapAt(window_, {150 + radius * std::cos(angle), 150 + radius * std::sin(angle)});
    ASSERT_EQ(chart->selectedSliceIndex(), 1);
    expectGolden(*chart, "PieFiveSlicesSelected.png");
}

TEST_F(ChartGoldenTest, PieAQuarterSecondIntoItsGrowth) {
    // Timed mode must be on before reloadData starts the growth. Five steps of 0.05 then stop it
    // at 0.25 seconds.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto chart = pie();
    chart->reloadData();
    for (int i = 0; i < 5; ++i) {
        ui::testing::advance(0.05);
    }
    expectGolden(*chart, "PieGrowingQuarterSecond.png");
}

TEST_F(ChartGoldenTest, LineChartWithMaskIndexAndPopup) {
    auto balances = std::make_shared<Balances>();
    auto chart = ui::create<LineChartView>(fnd::Rect(0, 0, 375, 300));
    chart->setBackgroundColor(cg::Color::white());
    chart->setDataSource(balances);
    chart->setMaskIndexNumber(8);
    chart->setShowColorRectInPopup(true);
    window_->addSubview(chart);
    chart->reloadData();
    ui::testing::runUntilIdle();
    // Press at point 5 beside the mortgage line.
    const double x = chart->convertValueToPointOnAxisX(5);
    // Subtracting 6 puts the touch slightly above the line, since y grows downwards.
    const double y = chart->convertValueToPointOnAxisY(balances->valueForLine(*chart, 1, 5)) - 6;
    ui::input::PanOptions still;
    still.steps = 1;
    still.duration = 0.1;
    // The press starts and ends at the same point and is held, so the popup is still up when the
    // checks and the picture are made.
    still.holdAtEnd = true;
    ui::input::panAt(window_, {x, y}, {x, y}, still);
    ASSERT_EQ(chart->selectedIndex(), 5);
    ASSERT_FALSE(chart->popupTextView()->isHidden());
    expectGolden(*chart, "LineChartMaskPopup.png");
}

}  // namespace
}  // namespace orv
