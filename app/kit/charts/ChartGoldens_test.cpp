/*
 * Draws the pie, line chart, histogram and budget arc views and compares each picture with a
 * stored image. The fixture fixes what would otherwise change the pixels: the theme, the locale
 * and the size of the window. Each test brings its view to a settled or exactly timed state before
 * the comparison. Several first assert a piece of that state, such as the selected index, so that
 * a failed tap or load is reported as such and not as a picture that differs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/model/Currency.h"
#include "app/kit/charts/BudgetArcView.h"
#include "app/kit/charts/HistogramView.h"
#include "app/kit/charts/LineChartView.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/kit/charts/testing/FakeBudgetOwner.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Label.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The values add up to 100, so each one is also its slice's percentage of the ring. The tap in the
// selection test is computed from the first two, 35 and 25; changing them moves the slice away
// from under it.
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
        // The set is ordered, so this is the lowest line index. It must not be empty, as the first
        // element is read without a check.
        const int64_t line = *lines.begin();
        const char* names[] = {"Car loan", "Mortgage", "Credit card"};
        return std::string(names[line]) + ": " +
               view.compressedStringFromValue(valueForLine(view, line, point));
    }
};

class ChartGoldenTest : public testing::UIKitTest {
protected:
    // The two colour overrides are written into the current theme, so they have to follow
    // setTheme(). The fixed en_US locale keeps number and date texts the same on a machine with
    // other settings.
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
    // The locale manager is shared beyond this fixture, so the fixed service is taken out again
    // before the next test.
    ~ChartGoldenTest() override {
        window_->setHidden(true);
        LocaleManager::shared().setLocaleService(nullptr);
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which is why it is best
    // called last.
    void expectGolden(ui::View& view, const std::string& name) {
        auto image = ui::Renderer::imageOfView(view, 3, true);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/kit/charts/testing/goldens/" + name)));
    }
    // Leaves reloadData() to the test, so that each test decides when the slices load and under
    // which animation mode.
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
    // Halfway between an outer radius of 140 and an inner one of 0.55 * 140 = 77, that is 108.5.
    // The angle starts at the top of the circle and adds 0.475 of a turn: the whole first slice,
    // 0.35, and half of the second, 0.125. This puts the tap near (167, 257), just right of the
    // lowest point of the ring.
    const double radius = 140 * (1 + 0.55) / 2;
    ui::input::tapAt(window_, {150 + radius * std::cos(angle), 150 + radius * std::sin(angle)});
    // Stops the test here if the tap missed, before a picture without the selection is compared.
    ASSERT_EQ(chart->selectedSliceIndex(), 1);
    expectGolden(*chart, "PieFiveSlicesSelected.png");
}

TEST_F(ChartGoldenTest, PieAQuarterSecondIntoItsGrowth) {
    // Has to be set before reloadData() starts the growth that the test wants to catch halfway.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto chart = pie();
    chart->reloadData();
    // Five steps of 0.05 add up to 0.25 seconds. The picture is taken right there, without the
    // runUntilIdle() that the test above uses to reach the resting state.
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
    // Six points above the line, as y grows downwards. The chart sits at the window's origin, so
    // its own coordinates serve as window coordinates in the press below; with another frame
    // origin they would need converting.
    const double y = chart->convertValueToPointOnAxisY(balances->valueForLine(*chart, 1, 5)) - 6;
    // A pan from a point to itself in a single step acts as a press that does not move. It is held
    // at its end because the popup has to be showing when the picture is taken.
    ui::input::PanOptions still;
    still.steps = 1;
    still.duration = 0.1;
    still.holdAtEnd = true;
    ui::input::panAt(window_, {x, y}, {x, y}, still);
    ASSERT_EQ(chart->selectedIndex(), 5);
    ASSERT_FALSE(chart->popupTextView()->isHidden());
    expectGolden(*chart, "LineChartMaskPopup.png");
}

// A histogram at rest over `count` monthly periods with the middle one selected: an owner that
// adds no periods, so the picture shows exactly those.
std::shared_ptr<HistogramView> restingHistogram(const std::shared_ptr<ui::Window>& window,
                                                testing::FakeBudgetOwner& owner,
                                                const fnd::Rect& frame, int64_t count) {
    // Period, content type and currency are set before the items, so that they are in place when
    // the items arrive.
    auto view = HistogramView::loadFromNib();
    view->setFrame(frame);
    view->setBackgroundColor(cg::Color::white());
    window->addSubview(view);
    view->layoutIfNeeded();
    auto chart = view->graphView();
    chart->setBudgetPeriod(owner.period());
    chart->setContentType(3);
    auto dollar = Currency::create();
    dollar->setKey("USD");
    dollar->setSymbol("$");
    chart->setCurrency(dollar);
    view->setPeriod(owner.period());
    auto items = owner.monthlyPeriods(fnd::Date(testing::FakeBudgetOwner::kJanuary2026), count);
    // Gives one period a negative sum so the picture covers that case too. It needs a `count` of
    // at least 3; the callers pass 12 and 20.
    items[2]->setFactSum(-120);
    view->setItemsArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(items));
    // Alternates between the main operation queue and the UI loop, so that work one of them leaves
    // for the other still gets its turn. Four rounds bound the wait.
    for (int i = 0; i < 4; ++i) {
        fnd::OperationQueue::mainQueue().waitUntilAllOperationsAreFinished();
        ui::testing::runUntilIdle();
    }
    ui::testing::advance(0.5);
    // The drawing is requested explicitly once the half second above has passed, then run to the
    // end, so the picture does not depend on a redraw that scrolling would trigger.
    chart->setNeedDrawAfterStopScrolling(false);
    chart->calcBorderAndDrawIfPossible(true);
    ui::testing::runUntilIdle();
    return view;
}

TEST_F(ChartGoldenTest, HistogramOfTwelveMonthsOnAPhone) {
    testing::ChartColors::install(theme());
    testing::FakeBudgetOwner owner;
    auto view = restingHistogram(window_, owner, fnd::Rect(0, 100, 375, 219), 12);
    // Twelve periods with the middle one selected: index 12 / 2 = 6.
    ASSERT_EQ(view->graphView()->selectedIndex(), 6);
    ASSERT_FALSE(view->totalLabel()->text().empty());
    expectGolden(*view, "HistogramPhone.png");
}

TEST_F(ChartGoldenTest, HistogramOnAFullScreenPad) {
    // The environment is switched before the view is loaded, and the window, which the fixture
    // made phone-sized, is enlarged to match.
    setEnvironment(ui::Environment::pad());
    testing::ChartColors::install(theme());
    window_->setFrame(fnd::Rect(0, 0, 768, 1024));
    testing::FakeBudgetOwner owner;
    auto view = restingHistogram(window_, owner, fnd::Rect(0, 100, 768, 219), 20);
    ASSERT_DOUBLE_EQ(view->widthSignYConstraints()->constant(), 50);
    // Compares by itself because expectGolden() passes 3 to the renderer where this picture is
    // made with 2.
    auto image = ui::Renderer::imageOfView(*view, 2, true);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/charts/testing/goldens/HistogramPad.png")));
}

TEST_F(ChartGoldenTest, SheetOfArcStates) {
    testing::ChartColors::install(theme());
    struct State {
        const char* title;
        // A fraction and not a percentage: 0.25 stands for 25%. The table also goes past both
        // ends, with 1.2 and -0.3.
        double procent;
        bool clockwise;
        bool negative;
        bool disabled;
        bool fill;
        double side;
        std::optional<double> width;
    };
    const std::vector<State> states = {
        {"0", 0, true, false, false, true, 60, std::nullopt},
        {"25% cw", 0.25, true, false, false, true, 60, std::nullopt},
        {"25% ccw", 0.25, false, false, false, true, 60, std::nullopt},
        {"60% neg", 0.6, true, true, false, true, 60, std::nullopt},
        {"100%", 1, true, false, false, true, 60, std::nullopt},
        {"120% neg", 1.2, true, true, false, true, 60, std::nullopt},
        {"100% off", 1, true, true, true, true, 60, std::nullopt},
        {"40% off", 0.4, true, false, true, false, 60, std::nullopt},
        {"21 pt", 0.7, true, false, false, false, 21, std::nullopt},
        {"22 pt", 0.7, true, false, false, false, 22, std::nullopt},
        {"width 2", 0.7, true, false, false, false, 60, 2.0},
        {"-30%", -0.3, true, false, false, false, 60, std::nullopt},
    };
    auto sheet = ui::create<ui::View>(fnd::Rect(0, 0, 360, 300));
    sheet->setBackgroundColor(cg::Color::white());
    window_->addSubview(sheet);
    for (size_t i = 0; i < states.size(); ++i) {
        const State& state = states[i];
        // Four columns 88 points apart and rows 96 apart. State 8, the 21-point ring, falls in
        // column 0 of row 2 at (15, 204) and is centred in its 60-point box, so its frame starts
        // at (34.5, 223.5). Three rows end at 286 and fit the 300-point sheet; a thirteenth state
        // would start at y = 300, outside it, so the sheet would have to grow.
        const double x = 15 + static_cast<double>(i % 4) * 88;
        const double y = 12 + static_cast<double>(i / 4) * 96;
        auto ring = ui::create<BudgetArcView>(
            fnd::Rect(x + (60 - state.side) / 2, y + (60 - state.side) / 2, state.side, state.side));
        // Called by hand because the ring is created directly and not loaded from a layout, and
        // before the setters so that nothing it sets up can replace the state under test.
        ring->awakeFromNib();
        ring->setClockwiseFill(state.clockwise);
        ring->setIsNegativeColor(state.negative);
        ring->setIsDisabledColor(state.disabled);
        ring->setFillBackground(state.fill);
        ring->setCustomBorderWidth(state.width);
        ring->setProcent(state.procent);
        sheet->addSubview(ring);
        // Starting 14 points left of the box and 88 wide, the caption has its middle at x + 30,
        // the middle of the ring.
        auto label = ui::create<ui::Label>(fnd::Rect(x - 14, y + 64, 88, 18));
        label->setText(state.title);
        label->setFont(fnd::Font::systemFontOfSize(12));
        label->setTextAlignment(fnd::TextAlignment::Center);
        sheet->addSubview(label);
    }
    expectGolden(*sheet, "ArcStates.png");
}

}  // namespace
}  // namespace orv
