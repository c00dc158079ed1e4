/*
 * Checks the bar chart at two levels. The static helpers for axis, rounding and balloon outline
 * are tested with tables of numbers and need no view. The fixture's tests put a chart of 375 x 300
 * points in a window, feed it from a scripted data source and compare layer frames, colours and
 * texts with values worked out again from the layout rules. They load data first and then select,
 * by a direct call or with a simulated finger, since loading clears the selection.
 */
#include "app/kit/charts/BarChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Bars from a list of values, labelled "B<index>"; counts the label questions so that tests
// see which labels the chart fetches and when.
class Bars : public BarChartViewDataSource {
public:
    int64_t numberOfBarsInBarChartView(BarChartView&) override {
        // Read afresh at each reload, so a test changes the list and then reloads to see it.
        return static_cast<int64_t>(values.size());
    }
    double valueForBar(BarChartView&, int64_t index) override {
        return values[static_cast<size_t>(index)];
    }
    std::optional<std::string> labelForBarAtIndex(BarChartView&, int64_t index) override {
        // Indexing creates an entry at 0 on first use, so an index without an entry was not asked
        // for at all.
        ++labelQuestions[index];
        return "B" + std::to_string(index);
    }
    std::optional<std::string> infoStringForBarAtIndex(BarChartView&, int64_t index) override {
        return info.empty() ? "Bar " + std::to_string(index) : info;
    }

    std::vector<double> values;
    std::string info;
    std::map<int64_t, int> labelQuestions;
};

// A source that answers only the two required questions.
class PlainBars : public BarChartViewDataSource {
public:
    int64_t numberOfBarsInBarChartView(BarChartView&) override { return 3; }
    double valueForBar(BarChartView&, int64_t index) override {
        // Values 1, 2 and 3 for the three bars.
        return static_cast<double>(index + 1);
    }
};

TEST(BarChartAxisTest, RangesStepsAndGridLines) {
    struct Row {
        std::vector<double> values;
        bool startFromZero;
        double top, bottom, baseline, step;
        std::vector<double> grid;
    };
    // Each expected step is the first at which the range divided by it rounds below 7. For 0 to
    // 530 that is 90, as 530 / 80 rounds to 7 and 530 / 90 to 6. For -250 to 1800 the growth is
    // 100: 2050 / 300 still rounds to 7, so the step is 400.
    const std::vector<Row> rows = {
        // The step grows in tens while 950 / step still rounds to 7 or more.
        {{0, 120, 950}, false, 950, 0, 0, 150, {0, 150, 300, 450, 600, 750, 900}},
        // A positive minimum on the rounding unit moves one unit down.
        {{500, 530}, false, 530, 490, 490, 10, {490, 500, 510, 520, 530}},
        {{500, 530}, true, 530, 0, 0, 90, {0, 90, 180, 270, 360, 450}},
        // A negative maximum on the rounding unit moves one unit up: the bars hang from 0.
        {{-40, -10}, false, 0, -40, 0, 10, {0, -10, -20, -30, -40}},
        {{-250, 1800}, false, 1800, -250, 0, 400, {0, 400, 800, 1200, 1600}},
        // All zero: -1 ... 1.
        {{0, 0, 0}, false, 1, -1, 0, 1, {0, 1, -1}},
        // All equal: zero comes in.
        {{5, 5}, false, 5, 0, 0, 1, {0, 1, 2, 3, 4, 5}},
        {{-3}, false, 0, -3, 0, 1, {0, -1, -2, -3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.values));
        const double min = *std::min_element(row.values.begin(), row.values.end());
        const double max = *std::max_element(row.values.begin(), row.values.end());
        const auto axis = BarChartView::axisForValues(min, max, row.startFromZero);
        EXPECT_DOUBLE_EQ(axis.top, row.top);
        EXPECT_DOUBLE_EQ(axis.bottom, row.bottom);
        EXPECT_DOUBLE_EQ(axis.baseline, row.baseline);
        // The step and the grid come from powers of ten and multiplication, so they are compared
        // with a tolerance, while the ends and the baseline must match as doubles.
        EXPECT_NEAR(axis.step, row.step, 1e-9);
        const auto grid = BarChartView::gridValuesForAxis(axis);
        // Stops the test on a wrong count, since the loop indexes both lists.
        ASSERT_EQ(grid.size(), row.grid.size());
        for (size_t i = 0; i < grid.size(); ++i) {
            EXPECT_NEAR(grid[i], row.grid[i], 1e-9);
        }
    }
}

TEST(BarChartAxisTest, RoundingHelpers) {
    struct Row {
        double x, base, floor, ceil, round;
        int32_t decimals;
    };
    // The negative row shows the directions apart: -250 floors to -300, ceils to -200, and rounds
    // to -300 because its half goes away from zero. In the last column 950 gives -1, since it is
    // first rounded up to 1000.
    const std::vector<Row> rows = {
        {950, 100, 900, 1000, 1000, -1},
        {0.034, 0.01, 0.03, 0.04, 0.03, 4},
        {-250, 100, -300, -200, -300, 0},
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_NEAR(BarChartView::baseOfNumber(row.x), row.base, 1e-12);
        EXPECT_NEAR(BarChartView::floorToNextSignificant(row.x), row.floor, 1e-12);
        EXPECT_NEAR(BarChartView::ceilToNextSignificant(row.x), row.ceil, 1e-12);
        EXPECT_NEAR(BarChartView::roundToNextSignificant(row.x), row.round, 1e-12);
        EXPECT_EQ(BarChartView::decimals(row.x), row.decimals);
    }
    // Values without a finite logarithm come back as they went in.
    EXPECT_TRUE(std::isinf(BarChartView::baseOfNumber(INFINITY)));
    EXPECT_TRUE(std::isnan(BarChartView::ceilToNextSignificant(NAN)));
    // 40 + 6 wide and 20 + 6 + 6 high.
    const fnd::Size grown = BarChartView::balloonSizeForContentSize({40, 20});
    EXPECT_EQ(grown, (fnd::Size{46, 32}));
}

// The outline's corners and arrow, element by element.
TEST(BarChartBalloonPathTest, ArrowAndCorners) {
    using Type = cg::Path::Element::Type;
    // Arrow in the middle, at the bottom: the tip on the bottom edge, the body 6 above it.
    const cg::Path below = BarChartView::balloonPathInRect(fnd::Rect(0, 0, 60, 40), 30, false);
    const auto& e = below.elements();
    // The start, five lines and four corner curves, the last line to the arrow's foot, and the
    // closing element make twelve.
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[0].type, Type::MoveTo);
    EXPECT_EQ(e[0].points[0], (fnd::Point{30, 40}));
    EXPECT_EQ(e[1].points[0], (fnd::Point{24, 34}));
    EXPECT_EQ(e[2].points[0], (fnd::Point{3, 34}));
    EXPECT_EQ(e[3].type, Type::CurveTo);
    EXPECT_EQ(e[3].points[2], (fnd::Point{0, 31}));
    // The first control point lies 0.3 of the 3-point radius from the corner.
    EXPECT_NEAR(e[3].points[0].x, 0.9, 1e-12);
    EXPECT_EQ(e[4].points[0], (fnd::Point{0, 3}));
    // Element 8 goes along the right edge to where the last corner begins, 3 points from the
    // body's edge at 34.
    EXPECT_EQ(e[8].points[0], (fnd::Point{60, 31}));
    EXPECT_EQ(e[10].points[0], (fnd::Point{36, 34}));
    EXPECT_EQ(e[11].type, Type::Close);

    // Arrow at the top, squeezed against both edges: straight lines to the body's corners.
    const cg::Path narrow = BarChartView::balloonPathInRect(fnd::Rect(0, 0, 10, 30), 5, true);
    // The arrow's feet would be at -1 and 11, outside the 10-point width, so both sides take the
    // branch without a corner.
    const auto& n = narrow.elements();
    EXPECT_EQ(n[0].points[0], (fnd::Point{5, 0}));
    EXPECT_EQ(n[1].type, Type::LineTo);
    EXPECT_EQ(n[1].points[0], (fnd::Point{0, 6}));
    // The element before the closing one is the last drawn, here the line to the body's right
    // corner.
    EXPECT_EQ(n[n.size() - 2].type, Type::LineTo);
    EXPECT_EQ(n[n.size() - 2].points[0], (fnd::Point{10, 6}));

    // Arrow 8 from the left edge: the corner shrinks to the room left (q = 2).
    const cg::Path shrunk = BarChartView::balloonPathInRect(fnd::Rect(0, 0, 60, 30), 8, true);
    const auto& s = shrunk.elements();
    EXPECT_EQ(s[1].points[0], (fnd::Point{2, 6}));
    EXPECT_EQ(s[2].type, Type::CurveTo);
    EXPECT_EQ(s[2].points[2], (fnd::Point{0, 8}));
    // The control point scales with the room left: 0.3 * 2 = 0.6 instead of 0.9.
    EXPECT_NEAR(s[2].points[0].x, 0.6, 1e-12);
}

// Gives each test a fresh chart in a visible window, 100 points below its top. At this size and
// with labels 15 points high, the plot area starts at (10, 15) and measures 355 x 248.
class BarChartViewTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        // Two distinct colours, so that checks of a bar's sign by its colour can tell the cases
        // apart.
        theme().current().colors["transactionStateRegisteredColor"] = cg::Color(0.2, 0.6, 0.3);
        theme().current().colors["transactionStateOverdueColor"] = cg::Color(0.9, 0.2, 0.2);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        view_ = ui::create<BarChartView>(fnd::Rect(0, 100, 375, 300));
        // The chart keeps the source weakly; the fixture's member is what keeps it alive through
        // the test.
        view_->setDataSource(bars_);
        window_->addSubview(view_);
    }
    void TearDown() override { window_->setHidden(true); }

    // Replaces the data and reloads. An empty list leaves the chart's previous bars in place,
    // which one of the tests below uses.
    void load(std::vector<double> values) {
        bars_->values = std::move(values);
        view_->reloadData();
    }
    // In bar order, whatever the order of the layer tree.
    std::vector<std::shared_ptr<ui::ShapeLayer>> barLayers() const {
        std::vector<std::shared_ptr<ui::ShapeLayer>> layers;
        for (const auto& item : view_->barItems()) {
            layers.push_back(item->layer());
        }
        return layers;
    }
    // Window coordinates of a point of the chart.
    fnd::Point inWindow(double x, double y) const { return {x, y + 100}; }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<BarChartView> view_;
    std::shared_ptr<Bars> bars_ = std::make_shared<Bars>();
};

// Label rows are 15 points high with the fixed-width measurer (12-point labels, 1.2 lines).
constexpr double kLabelRow = 15;

// Works out each frame again from the area and the axis, so a change in the layout formulas has to
// be made here too.
TEST_F(BarChartViewTest, LaysOutBarsFromTheBaseline) {
    struct Row {
        const char* name;
        std::vector<double> values;
        bool gaps;
    };
    // The rows cover the two width rules and the places a baseline can take. With 300 bars the
    // half-bar gaps would leave 355 / 450.5 = 0.79 points a bar, so the gaps go.
    const std::vector<Row> rows = {
        {"one bar", {120}, true},
        {"both signs", {-250, 1800, 0, 600}, true},
        {"a bar at the baseline", {0, 120, 950}, true},
        {"a raised baseline", {500, 530, 490}, true},
        {"many bars", std::vector<double>(300, 10), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(row.values);
        ASSERT_EQ(view_->numberOfBars(), static_cast<int64_t>(row.values.size()));
        const fnd::Rect area = view_->chartArea();
        EXPECT_EQ(area, fnd::Rect(10, kLabelRow, 355, 300 - 3 * kLabelRow - 7));
        const auto n = static_cast<double>(row.values.size());
        const double gap = row.gaps ? 0.5 : 0;
        // Narrowed to float as the chart does, so both sides carry the same rounding.
        const double b = static_cast<float>(355 / (n + gap * (n + 1)));
        const auto& axis = view_->axis();
        const double k = static_cast<float>(area.height() / (axis.top - axis.bottom));
        const auto layers = barLayers();
        for (size_t i = 0; i < row.values.size(); ++i) {
            const double v = row.values[i];
            const double upper = std::max(v, axis.baseline);
            // The height is measured from the baseline in either direction, with the one-point
            // minimum.
            const double h = std::max(std::abs(v - axis.baseline) * k, 1.0);
            const fnd::Rect frame = layers[i]->frame();
            EXPECT_NEAR(frame.origin.x, 10 + gap * b + static_cast<double>(i) * (1 + gap) * b,
                        1e-6);
            EXPECT_NEAR(frame.origin.y, kLabelRow + (axis.top - upper) * k, 1e-6);
            EXPECT_NEAR(frame.width(), b, 1e-6);
            EXPECT_NEAR(frame.height(), h, 1e-6);
            EXPECT_EQ(layers[i]->fillColor(), BarChartView::colorForValue(v));
            EXPECT_EQ(layers[i]->strokeColor(), layers[i]->fillColor());
            // Bars that touch carry a thin outline in their own colour; separated ones have none.
            EXPECT_DOUBLE_EQ(layers[i]->lineWidth(), row.gaps ? 0 : 0.5);
        }
    }
    // The bar at the baseline (0) is one point tall and sits on the bottom of the area.
    load({0, 120, 950});
    EXPECT_DOUBLE_EQ(barLayers()[0]->frame().height(), 1);
    // The scale is narrowed to float, which leaves a small error after multiplying by 950, hence
    // the wider tolerance.
    EXPECT_NEAR(cg::minY(barLayers()[0]->frame()), cg::maxY(view_->chartArea()), 1e-4);
    EXPECT_NE(BarChartView::colorForValue(-1), BarChartView::colorForValue(0));
}

TEST_F(BarChartViewTest, GridLabelsBracketAndLayerOrder) {
    load({-250, 1800, 900});
    const auto& sublayers = view_->barsLayer()->sublayers();
    // Three bars, then the two end labels, then the grid, which lies on top.
    ASSERT_EQ(sublayers.size(), 3u + 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sublayers[i], view_->barItems()[i]->layer());
    }
    auto first = std::dynamic_pointer_cast<ui::TextLayer>(sublayers[3]);
    auto last = std::dynamic_pointer_cast<ui::TextLayer>(sublayers[4]);
    auto grid = std::dynamic_pointer_cast<ui::ShapeLayer>(sublayers[5]);
    ASSERT_TRUE(first && last && grid);
    EXPECT_EQ(first->string(), "B0");
    EXPECT_EQ(first->frame().origin, (fnd::Point{10, 300 - kLabelRow}));
    EXPECT_EQ(last->string(), "B2");
    // The right end of the last label meets the right margin: 375 - 10.
    EXPECT_DOUBLE_EQ(cg::maxX(last->frame()), 365);
    // Labels of the middle bar wait for its first selection.
    EXPECT_EQ(bars_->labelQuestions.count(1), 0u);

    // Grid at 0, 400, 800, 1200, 1600: three stacked labels each, shadows deeper below zero
    // (none here, as -400 lies outside the range).
    EXPECT_EQ(view_->gridValues(), (std::vector<double>{0, 400, 800, 1200, 1600}));
    // Five grid values with three copies each.
    ASSERT_EQ(grid->sublayers().size(), 15u);
    // 2050 is the span of this axis, from -250 to 1800.
    const double k = static_cast<float>(view_->chartArea().height() / 2050);
    for (size_t i = 0; i < grid->sublayers().size(); ++i) {
        auto label = std::dynamic_pointer_cast<ui::TextLayer>(grid->sublayers()[i]);
        ASSERT_TRUE(label);
        // Integer division maps the three stacked copies to their common grid value.
        const double v = view_->gridValues()[i / 3];
        EXPECT_DOUBLE_EQ(cg::maxY(label->frame()), std::round(kLabelRow + k * (1800 - v)));
        EXPECT_DOUBLE_EQ(label->shadowRadius(), 1);
        EXPECT_DOUBLE_EQ(label->shadowOpacity(), 1);
        EXPECT_EQ(label->shadowColor(), UIColorOrvane::dateRangeFocusedTextColor());
    }
    // Five grid lines, then the bracket: down 7 points at both ends of the label row's top.
    const auto& e = grid->path()->elements();
    // Each grid line takes two elements, a move and a line, so the bracket's four begin at index
    // 10.
    ASSERT_EQ(e.size(), 5u * 2 + 4);
    EXPECT_EQ(e[10].points[0], (fnd::Point{10, 300 - kLabelRow - 7}));
    EXPECT_EQ(e[12].points[0], (fnd::Point{365, 300 - kLabelRow}));
    EXPECT_EQ(e[13].points[0], (fnd::Point{365, 300 - kLabelRow - 7}));
    EXPECT_DOUBLE_EQ(grid->strokeColor()->alpha(), 0.75);

    // Lines below the baseline carry the deeper shadow.
    load({-40, -10});
    auto deeper = std::dynamic_pointer_cast<ui::ShapeLayer>(view_->barsLayer()->sublayers().back());
    // The values are 0, -10, -20, -30 and -40, three labels each. Index 3 is the first copy for
    // -10, the first value below the baseline.
    ASSERT_EQ(deeper->sublayers().size(), 15u);
    EXPECT_DOUBLE_EQ(deeper->sublayers()[0]->shadowRadius(), 1);
    EXPECT_DOUBLE_EQ(deeper->sublayers()[3]->shadowRadius(), 2);
}

TEST_F(BarChartViewTest, AFailedReloadKeepsTheBarsAndClearsTheSelection) {
    load({1, 2, 3});
    view_->selectBarAtLocation({200, 100});
    ASSERT_TRUE(view_->selectedBarItem());
    // Copies the list, as the accessor returns a reference that would show any later change.
    const auto before = view_->barItems();

    // No bars to show: the reload ends early, but after the selection has been cleared.
    load({});
    EXPECT_FALSE(view_->selectedBarItem());
    EXPECT_FALSE(view_->balloonLayer());
    EXPECT_EQ(view_->barItems(), before);
    EXPECT_EQ(view_->numberOfBars(), 3);

    view_->selectBarAtLocation({200, 100});
    // An empty weak pointer stands for a chart without a source, the other way a reload ends
    // early.
    view_->setDataSource(std::weak_ptr<BarChartViewDataSource>());
    view_->reloadData();
    EXPECT_FALSE(view_->selectedBarItem());
    EXPECT_EQ(view_->barItems(), before);

    // A source without labels or texts: empty labels, a balloon around empty text.
    auto plain = std::make_shared<PlainBars>();
    view_->setDataSource(plain);
    view_->reloadData();
    view_->selectBarAtLocation({10, 100});
    ASSERT_TRUE(view_->barLabelLayer());
    EXPECT_EQ(view_->barLabelLayer()->string(), "");
    // Nothing but margins and arrow around text of no size: 4 + 4 wide and 4 + 4 + 6 high.
    EXPECT_EQ(view_->balloonLayer()->frame().size, (fnd::Size{8, 14}));
}

TEST_F(BarChartViewTest, TouchesSelectTheNearestBar) {
    struct Row {
        size_t count;
        double x;
        int64_t index;
    };
    // Five bars in 355 points: b = 355 / 8 = 44.375, pitch (355 - b) / 4 = 77.65625.
    const std::vector<Row> rows = {
        {5, 0, 0},   {5, 32.2, 0}, {5, 70.9, 0}, {5, 71.2, 1}, {5, 187.5, 2},
        {5, 343, 4}, {5, 375, 4},  {1, 0, 0},    {1, 187, 0},  {1, 375, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.count << " bars at " << row.x);
        load(std::vector<double>(row.count, 10));
        // Shows where the choice changes between the first two bars: (70.9 - 10 - 22.1875) /
        // 77.65625 is 0.498 and rounds to 0, while 71.2 gives 0.502 and rounds to 1. Touches at 0
        // and 375 lie outside the area and are clamped to the end bars.
        view_->selectBarAtLocation({row.x, 150});
        ASSERT_TRUE(view_->selectedBarItem());
        EXPECT_EQ(view_->selectedBarItem()->index(), row.index);
    }
}

TEST_F(BarChartViewTest, AFingerSelectsAndTheBalloonStaysAfterLifting) {
    load({100, 200, -50, 400, 300});
    // Taken before the touch; a selection recolours these layers and does not replace them, so
    // they can be checked throughout.
    const auto layers = barLayers();
    const cg::Color positive = BarChartView::colorForValue(1);
    {
        // With five bars, x = 100 gives (100 - 32.1875) / 77.65625 = 0.87 and so bar 1; the move
        // to 300 gives 3.45 and so bar 3.
        auto finger = ui::input::HeldFinger::pressAndHold(window_, inWindow(100, 150), 0.05);
        ASSERT_TRUE(view_->selectedBarItem());
        EXPECT_EQ(view_->selectedBarItem()->index(), 1);
        EXPECT_EQ(layers[1]->fillColor(), positive.colorWithAlphaComponent(0.5));
        finger.moveTo(inWindow(300, 150));
        EXPECT_EQ(view_->selectedBarItem()->index(), 3);
        // The bar left behind gets its colour back.
        EXPECT_EQ(layers[1]->fillColor(), positive);
        finger.lift();
    }
    ASSERT_TRUE(view_->selectedBarItem());
    // Lifting ends the gesture with one more selection at the same place, so the bar stays
    // selected.
    EXPECT_EQ(view_->selectedBarItem()->index(), 3);
    ASSERT_TRUE(view_->balloonLayer());
    EXPECT_EQ(view_->balloonLayer()->superlayer(), view_->selectionBarsLayer());
    // The middle label was asked once, on selection, and kept.
    EXPECT_EQ(bars_->labelQuestions[3], 1);
    EXPECT_EQ(view_->barLabelLayer()->string(), "B3");
    view_->selectBarAtLocation({100, 150});
    view_->selectBarAtLocation({300, 150});
    // Going to another bar and back takes the label from the item, not from the source.
    EXPECT_EQ(bars_->labelQuestions[3], 1);

    // A reload clears the selection and the bar takes its colour again.
    view_->reloadData();
    EXPECT_FALSE(view_->selectedBarItem());
    EXPECT_FALSE(view_->balloonLayer());
    EXPECT_FALSE(view_->barLabelLayer());
}

TEST_F(BarChartViewTest, BalloonPlacement) {
    // "Bar n" in 15-point text is 7.5 points a letter: 37.5 x 18, so the balloon is 46 x 32.
    constexpr double w = 46;
    // The text's 18 points, two margins of 4 and the arrow's 6.
    constexpr double h = 32;
    struct Row {
        const char* name;
        std::vector<double> values;
        double touchX;
        bool arrowAtTop;
    };
    // The flips come from extreme bars. The bar of 1000 reaches the area's upper edge at 15, so a
    // balloon above it would start at -17. The bar of -1000 reaches the lower edge at 263, where
    // one below would end at 295. The bar of -300 ends higher up and leaves room beneath it.
    const std::vector<Row> rows = {
        {"above a mid bar", {100, 600, 1000, 400}, 187, false},
        {"kept right of the area's left edge", {500, 600, 1000, 400}, 10, false},
        {"kept left of the area's right edge", {100, 600, 1000, 400}, 370, false},
        {"flipped below at the top", {100, 1000, 600, 400}, 120, true},
        {"below a negative bar", {100, -300, 1000, -600}, 120, true},
        {"flipped up at the bottom", {100, -1000, 600, 400}, 120, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(row.values);
        view_->selectBarAtLocation({row.touchX, 100});
        auto item = view_->selectedBarItem();
        ASSERT_TRUE(item);
        const fnd::Rect bar = item->layer()->frame();
        const fnd::Rect area = view_->chartArea();
        const fnd::Rect balloon = view_->balloonLayer()->frame();
        EXPECT_EQ(balloon.size, (fnd::Size{w, h}));
        EXPECT_GE(cg::minX(balloon), cg::minX(area));
        EXPECT_LE(cg::maxX(balloon), cg::maxX(area));
        EXPECT_GE(cg::minY(balloon), cg::minY(area));
        // The lower edge may follow a bar's frame, which carries the rounding of the float scale.
        EXPECT_LE(cg::maxY(balloon), cg::maxY(area) + 1e-4);
        const double anchorY = item->value() >= 0 ? cg::minY(bar) : cg::maxY(bar);
        // The balloon is centred on the bar and then held within the area, the rule this clamp
        // repeats.
        const double clampedX =
            std::clamp(cg::midX(bar) - w / 2, cg::minX(area), cg::maxX(area) - w);
        EXPECT_DOUBLE_EQ(balloon.origin.x, clampedX);
        const auto& tip = view_->balloonLayer()->path()->elements().front().points[0];
        // The path is in the balloon's own coordinates, so the tip moves off centre when the body
        // is pushed sideways.
        EXPECT_DOUBLE_EQ(tip.x, cg::midX(bar) - balloon.origin.x);
        EXPECT_DOUBLE_EQ(tip.y, row.arrowAtTop ? 0 : h);
        auto text = view_->balloonLayer()->sublayers().front();
        // With the arrow on top the text moves down by the arrow's 6 points, from 4 to 10.
        EXPECT_EQ(text->frame().origin, (fnd::Point{4, row.arrowAtTop ? 10.0 : 4.0}));
        // The bar label sits under the area, centred on the bar while it fits.
        const fnd::Rect label = view_->barLabelLayer()->frame();
        EXPECT_DOUBLE_EQ(cg::minY(label), cg::maxY(area));
        EXPECT_GE(cg::minX(label), cg::minX(area));
        // The arrow's tip is on the anchor: the balloon hangs below it or stands above it.
        EXPECT_NEAR(row.arrowAtTop ? cg::minY(balloon) : cg::maxY(balloon), anchorY, 1e-9);
    }
}

// A resize goes through the bounds observer, not through a reload, so the items, their layers and
// the selection have to survive it.
TEST_F(BarChartViewTest, ANewSizeRedrawsWithTheSameLayersAndSelection) {
    load({100, 200, 300});
    const auto layers = barLayers();
    // Three bars are 71 wide with an index distance of 142, so 365 gives 2.25 and selects the last
    // one.
    view_->selectBarAtLocation({365, 150});
    const fnd::Rect oldBalloon = view_->balloonLayer()->frame();
    view_->setFrame(fnd::Rect(0, 100, 600, 300));
    // The new width of 600 less the two side margins of 10.
    EXPECT_EQ(view_->chartArea().width(), 580);
    EXPECT_EQ(barLayers(), layers);
    ASSERT_TRUE(view_->selectedBarItem());
    EXPECT_EQ(view_->selectedBarItem()->index(), 2);
    EXPECT_GT(view_->balloonLayer()->frame().origin.x, oldBalloon.origin.x);
    // Adding the balloon's origin brings the tip back to chart coordinates, where it has to meet
    // the centre of the moved bar.
    EXPECT_DOUBLE_EQ(cg::midX(layers[2]->frame()),
                     view_->balloonLayer()->path()->elements().front().points[0].x +
                         view_->balloonLayer()->frame().origin.x);
}

TEST_F(BarChartViewTest, SetUpOfEveryChart) {
    EXPECT_FALSE(view_->startFromZero());
    auto press = view_->longPressGestureRecognizer();
    ASSERT_TRUE(press);
    EXPECT_DOUBLE_EQ(press->minimumPressDuration(), 0);
    ASSERT_TRUE(view_->boundsKeyValueObserver());
    const auto& sublayers = view_->layer()->sublayers();
    const auto bars = std::find(sublayers.begin(), sublayers.end(), view_->barsLayer());
    const auto selection =
        std::find(sublayers.begin(), sublayers.end(), view_->selectionBarsLayer());
    ASSERT_NE(bars, sublayers.end());
    // The later sublayer is drawn on top, so the selection has to come after the bars.
    EXPECT_LT(bars, selection);
    // A touch on a chart without bars selects nothing.
    ui::input::HeldFinger::pressAndHold(window_, inWindow(100, 150), 0.05).lift();
    // The gesture does reach the chart, but its handler returns while there are no items.
    EXPECT_FALSE(view_->selectedBarItem());
}

}  // namespace
}  // namespace orv
