/*
 * Drives the chart inside a real window and reads back the layers, paths, masks and conversions it
 * produces. A test fills the data source, calls reloadData and then inspects the view; nothing is
 * drawn from new rows until that call. Selection is tested with simulated finger input in window
 * coordinates, so gesture recognition and hit testing run as well. Popup placement is a static
 * function and is checked on plain numbers without a window.
 */
#include "app/kit/charts/LineChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Lines given as rows of values; the popup text names the line and point.
class Rows : public LineChartViewDataSource {
public:
    int64_t numberOfLinesInLineChartView(LineChartView&) override { return lineCount; }
    int64_t numberOfPointsInLineChartView(LineChartView&) override { return pointCount; }
    double valueForLine(LineChartView&, int64_t line, int64_t point) override {
        // Both indexes must lie within the rows given to set, since nothing here checks them.
        return values[static_cast<size_t>(line)][static_cast<size_t>(point)];
    }
    std::string labelForPointIndex(LineChartView&, int64_t point) override {
        return "P" + std::to_string(point);
    }
    cg::Color colorForLineIndex(LineChartView&, int64_t line) override {
        const cg::Color colors[] = {cg::Color(0.8, 0.2, 0.2), cg::Color(0.2, 0.5, 0.9),
                                    cg::Color(0.2, 0.7, 0.3)};
        return colors[line % 3];
    }
    std::string infoStringForLineIndexSet(LineChartView&, const std::set<int64_t>& lines,
                                          int64_t point) override {
        std::string text;
        for (int64_t line : lines) {
            text += "line " + std::to_string(line) + " at " + std::to_string(point);
        }
        return text;
    }
    std::optional<std::set<int64_t>> breakLineIndexesForLine(LineChartView&, int64_t line) override {
        // The break list may be shorter than the list of lines; a line past its end never breaks.
        if (static_cast<size_t>(line) < breaks.size()) {
            return breaks[static_cast<size_t>(line)];
        }
        return std::nullopt;
    }
    void set(std::vector<std::vector<double>> rows) {
        values = std::move(rows);
        lineCount = static_cast<int64_t>(values.size());
        // The first row sets the point count for all lines, so the rows must be equally long.
        pointCount = values.empty() ? 0 : static_cast<int64_t>(values.front().size());
    }

    std::vector<std::vector<double>> values;
    std::vector<std::set<int64_t>> breaks;
    // The counts are kept apart from the values so that a test can report counts the rows do not
    // match, such as -1 lines.
    int64_t lineCount = 0;
    int64_t pointCount = 0;
};

class LineChartViewTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        // The view starts 100 points down the window, so window and view coordinates differ in y
        // but agree in x.
        view_ = ui::create<LineChartView>(fnd::Rect(0, 100, 375, 300));
        // The view holds its data source weakly; the fixture's rows_ member keeps it alive for the
        // whole test.
        view_->setDataSource(rows_);
        window_->addSubview(view_);
    }
    // The window was made key and visible in SetUp, so it is hidden again before the fixture goes
    // away.
    void TearDown() override { window_->setHidden(true); }

    // Lines of 12 points between 0 and 1000 (which fix the axis), with the
    // values at point 5 placed `offsets` points below a touch at `touchY`
    // (view coordinates).
    void linesAroundTouch(double touchY, const std::vector<double>& offsets) {
        // Works in two passes, because a y position can be turned into a value only once the axis
        // has a scale. The first reload, with 500 as filler, sets that scale.
        std::vector<std::vector<double>> values(offsets.size(), std::vector<double>(12, 500));
        for (auto& line : values) {
            // Each line holds both extremes, so replacing the value at point 5 leaves the range
            // and the scale as they were, as long as the new value stays between 0 and 1000.
            line[0] = 0;
            line[11] = 1000;
        }
        rows_->set(values);
        view_->reloadData();
        for (size_t i = 0; i < offsets.size(); ++i) {
            values[i][5] = view_->convertPointOnAxisYToValue(touchY + offsets[i]);
        }
        rows_->set(values);
        view_->reloadData();
    }
    // A finger put down at `at` (window coordinates), held a moment and
    // lifted: the press begins once the run loop turns.
    void press(const fnd::Point& at) {
        ui::input::PanOptions still;
        still.steps = 1;
        still.duration = 0.1;
        still.holdAtEnd = true;
        // Start and end are the same point, so the finger never moves and the input is a press
        // rather than a drag.
        ui::input::panAt(window_, at, at, still);
    }
    // Touches the view at point 5 with its selection y at `y`.
    void touchPoint5(double y) {
        const double x = view_->convertValueToPointOnAxisX(5);
        // Adds the view's offset in the window and the chart area's top inset: for y = 120 and an
        // inset of 3, the finger lands at 223 in the window.
        press({x, 100 + y + cg::minY(view_->chartAreaRect())});
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<LineChartView> view_;
    std::shared_ptr<Rows> rows_ = std::make_shared<Rows>();
};

TEST_F(LineChartViewTest, TooFewPointsOrNegativeLinesDrawNothing) {
    struct Case {
        const char* name;
        int64_t lines;
        int64_t points;
    };
    const Case cases[] = {{"one point", 1, 1}, {"negative lines", -1, 5}, {"no points", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chart is first filled with a valid row, so the empty layers checked below show that
        // old content was removed, not merely that none was drawn.
        rows_->set({{1, 2, 3}});
        view_->reloadData();
        ASSERT_FALSE(view_->axisLabelsLayer()->sublayers().empty());
        // Only the reported counts change here; the row of three values stays in place.
        rows_->lineCount = c.lines;
        rows_->pointCount = c.points;
        view_->reloadData();
        // Both counts fall back to 0 even when just one of them was unusable, as with 1 line of 1
        // point.
        EXPECT_EQ(view_->numberOfLines(), 0);
        EXPECT_EQ(view_->numberOfPoints(), 0);
        EXPECT_TRUE(view_->linesLayerTop()->sublayers().empty());
        EXPECT_TRUE(view_->axisLabelsLayer()->sublayers().empty());
        // The grid must have no path at all, not an empty one.
        EXPECT_FALSE(view_->gridLayerTop()->path().has_value());
        EXPECT_TRUE(view_->popupTextView()->isHidden());
    }
}

// Zero lines are valid, unlike a negative count, so the point count of 4 is kept instead of being
// reset. The rows are empty here, so the view must not ask for any value.
TEST_F(LineChartViewTest, PointsWithoutLinesDrawTheEmptyChart) {
    rows_->lineCount = 0;
    rows_->pointCount = 4;
    view_->reloadData();
    EXPECT_EQ(view_->numberOfPoints(), 4);
    EXPECT_TRUE(view_->linesLayerTop()->sublayers().empty());
    EXPECT_TRUE(view_->axisLabelsLayer()->sublayers().empty());
}

TEST_F(LineChartViewTest, ExactlyTwoPointsDrawGridLabelsTicksAndLines) {
    rows_->set({{10, 90}});
    view_->reloadData();
    ASSERT_EQ(view_->linesLayerTop()->sublayers().size(), 1u);
    // The first and last point labels and at least one grid label.
    std::vector<std::string> texts;
    // Gathers all label texts and searches them, so the check does not depend on the order in
    // which grid and point labels are added.
    for (const auto& label : view_->axisLabelsLayer()->sublayers()) {
        texts.push_back(std::dynamic_pointer_cast<ui::TextLayer>(label)->string().value_or(""));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "P0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "P1"), texts.end());
    // Axis line and two 7-point ticks in one layer under the lower grid.
    auto axis = std::dynamic_pointer_cast<ui::ShapeLayer>(view_->gridLayerBottom()->sublayers()[0]);
    ASSERT_TRUE(axis && axis->path());
    // Three separate strokes, each a move and a line, make 3 * 2 = 6 elements.
    EXPECT_EQ(axis->path()->elements().size(), 6u);
    EXPECT_EQ(axis->path()->bounds().height(), 7);
    // The axis line runs from the first point to the last, not across the whole view.
    EXPECT_EQ(axis->path()->bounds().width(),
              view_->convertValueToPointOnAxisX(1) - view_->convertValueToPointOnAxisX(0));
}

TEST_F(LineChartViewTest, GeometryAndConversions) {
    rows_->set({{0, 100, 50}});
    view_->reloadData();
    const double xLine = fnd::TextMeasurer::shared()
                             ->metricsForFont(fnd::Font::systemFontOfSize(12))
                             .lineHeight;
    // The font's line height is measured rather than written down, so the expected offsets follow
    // the font metrics in use.
    EXPECT_EQ(view_->xAxisLineOffset(), xLine + 7);
    EXPECT_EQ(view_->xAxisLabelOffset(), 6);
    const fnd::Rect area = view_->chartAreaRect();
    EXPECT_EQ(area.origin, (fnd::Point{10, 3}));
    // 375 less 10 on either side, which puts the first point at 10 and the last at 365.
    EXPECT_EQ(area.width(), 355);
    // From the view's height of 300 come off 4 at the bottom, the axis line offset, the label
    // offset and one more line height.
    EXPECT_EQ(cg::maxY(area), 300 - 4 - (xLine + 7 + 6 + xLine));
    // Ends of the axis at the chart area's edges; steps of a third of a point.
    struct Case {
        double value;
        double y;
    };
    const Case cases[] = {
        {view_->displayMinValue(), cg::maxY(area)},
        {view_->displayMaxValue(), cg::minY(area)},
    };
    for (const auto& c : cases) {
        // Positions are rounded to thirds of a point, so the result may miss the exact edge by up
        // to that much.
        EXPECT_NEAR(view_->convertValueToPointOnAxisY(c.value), c.y, 1.0 / 3);
    }
    const double y = view_->convertValueToPointOnAxisY(37.3);
    // A multiple of one third becomes a whole number when multiplied by 3; the small tolerance
    // covers floating-point error.
    EXPECT_NEAR(y * 3, std::round(y * 3), 1e-9);
    EXPECT_EQ(view_->convertValueToPointOnAxisX(0), 10);
    EXPECT_EQ(view_->convertValueToPointOnAxisX(2), 365);
    // With three points the spacing is 355 / 2 = 177.5, so the middle point lies near 187.5 and a
    // touch at 190 belongs to index 1.
    EXPECT_EQ(view_->convertPointOnAxisXToValue(190), 1);
    EXPECT_EQ(view_->convertPointOnAxisXToValue(10), 0);
    // The top grid line's label has room: the shown top lies above it.
    const double top =
        view_->minGridLineValue() + view_->gridRowValue() * view_->numberOfGridRows();
    EXPECT_GT(view_->displayMaxValue(), top);
}

TEST_F(LineChartViewTest, DrawingAnimatesEveryLineOverOneSecond) {
    rows_->set({{1, 2, 3}, {3, 2, 1}});
    view_->reloadData();
    ASSERT_EQ(view_->linesLayerTop()->sublayers().size(), 2u);
    for (const auto& line : view_->linesLayerTop()->sublayers()) {
        // Running strokeEnd from 0 to 1 makes the line grow from nothing to its full length.
        auto animation = line->animationForKey("strokeEnd");
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->duration(), 1);
        EXPECT_EQ(std::get<double>(*animation->fromValue()), 0);
        EXPECT_EQ(std::get<double>(*animation->toValue()), 1);
    }
}

TEST_F(LineChartViewTest, LargePadSplitsLinesAtHalfHeightWithoutAnimation) {
    // The environment changes after SetUp has built the view, so the view has to pick up the pad's
    // size by the time reloadData draws.
    ui::Environment pad = ui::Environment::pad();
    pad.screenSize = {1024, 1366};
    setEnvironment(pad);
    // Falls from the top to the bottom: the lower half goes to the lower layer.
    rows_->set({{100, 80, 20, 0}});
    view_->reloadData();
    ASSERT_EQ(view_->linesLayerTop()->sublayers().size(), 1u);
    ASSERT_EQ(view_->linesLayerBottom()->sublayers().size(), 1u);
    auto upper = std::dynamic_pointer_cast<ui::ShapeLayer>(view_->linesLayerTop()->sublayers()[0]);
    auto lower =
        std::dynamic_pointer_cast<ui::ShapeLayer>(view_->linesLayerBottom()->sublayers()[0]);
    EXPECT_LE(cg::maxY(upper->path()->bounds()), 150 + 1e-9 + 100);
    // 150 is half the view's height of 300; the part in the lower layer has to reach below it.
    EXPECT_GT(cg::maxY(lower->path()->bounds()), 150);
    EXPECT_TRUE(upper->animationKeys().empty());
    // The lower layer needs a mask of its own, since a mask on the upper layer does not affect it.
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ShapeLayer>(view_->linesLayerBottom()->mask()));
}

TEST_F(LineChartViewTest, BreakDrawsALevelStep) {
    rows_->set({{0, 10, 20, 50, 60}});
    rows_->breaks = {{3}};
    view_->reloadData();
    auto line = std::dynamic_pointer_cast<ui::ShapeLayer>(view_->linesLayerTop()->sublayers()[0]);
    const auto& elements = line->path()->elements();
    using Type = cg::Path::Element::Type;
    auto x = [&](int64_t i) { return view_->convertValueToPointOnAxisX(i); };
    auto y = [&](double v) { return view_->convertValueToPointOnAxisY(v); };
    // The old value 20 is carried level to x(3), then a move without a stroke starts the line
    // again at 50. Five unbroken points would take five elements; the break adds a sixth.
    const std::vector<std::pair<Type, fnd::Point>> expected = {
        {Type::MoveTo, {x(0), y(0)}},  {Type::LineTo, {x(1), y(10)}},
        {Type::LineTo, {x(2), y(20)}}, {Type::LineTo, {x(3), y(20)}},
        {Type::MoveTo, {x(3), y(50)}}, {Type::LineTo, {x(4), y(60)}},
    };
    ASSERT_EQ(elements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(elements[i].type, expected[i].first) << i;
        EXPECT_EQ(elements[i].points[0], expected[i].second) << i;
    }
}

TEST_F(LineChartViewTest, HitLinesAndTheShownSet) {
    struct Case {
        const char* name;
        std::vector<double> offsets;  // below the touch, one a line
        std::vector<int64_t> shown;
    };
    // Offsets are signed, so -40 lies above the touch. A line at 30 is listed beside one at 10,
    // but a line at 40 is not. A single line is listed even 120 away, while two lines at -50 and
    // 60 both stay out.
    const Case cases[] = {
        {"10 and 30 below: both", {10, 30}, {0, 1}},
        {"10 and 40 below: the nearer", {10, 40}, {0}},
        {"nearest second", {-40, 10, 25}, {1, 2}},
        {"50 away is never listed", {50, 5}, {1}},
        {"nothing within 44", {-50, 60}, {}},
        {"equal distances: the first met", {-10, 10}, {0, 1}},
        {"one line far away", {120}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This reloads the chart, which also clears the selection left by the case before.
        linesAroundTouch(120, c.offsets);
        touchPoint5(120);
        EXPECT_EQ(view_->selectedIndex(), 5);
        EXPECT_EQ(view_->shownLines(), c.shown);
        // The popup is hidden exactly when no line is listed, although the point itself is still
        // selected.
        EXPECT_EQ(view_->popupTextView()->isHidden(), c.shown.empty());
        // Every line gets its dot, hit or not (the period label comes first).
        EXPECT_EQ(view_->selectionLayer()->sublayers().size(), c.offsets.size() + 1);
        // The mask is the bounds with one hole a line.
        auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(view_->linesLayerTop()->mask());
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->fillRule(), cg::FillRule::EvenOdd);
        const double x5 = view_->convertValueToPointOnAxisX(5);
        EXPECT_FALSE(mask->path()->contains({x5, 120 + c.offsets[0]}, cg::FillRule::EvenOdd));
        // Six points to the side the mask covers again, so the hole's radius is below 6.
        EXPECT_TRUE(mask->path()->contains({x5 + 6, 120 + c.offsets[0]}, cg::FillRule::EvenOdd));
    }
}

TEST_F(LineChartViewTest, TouchAtAPointShowsTheNearestLinesText) {
    linesAroundTouch(100, {30, 8, -60});
    touchPoint5(100);
    ASSERT_FALSE(view_->popupTextView()->isHidden());
    EXPECT_EQ(view_->popupTextView()->attributedText()->string(), "line 1 at 5");
    EXPECT_FALSE(view_->popupLayer()->isHidden());
    // The popup's shape holds its frame and the pointer towards the point.
    const fnd::Rect frame = view_->popupTextView()->frame();
    EXPECT_TRUE(cg::contains(view_->contentRect(), frame));
    // A reload clears the selection.
    view_->reloadData();
    EXPECT_EQ(view_->selectionPoint(), fnd::Point{});
    EXPECT_TRUE(view_->popupTextView()->isHidden());
}

TEST_F(LineChartViewTest, PressOutsideClampsAndSnapsOnRelease) {
    rows_->set({{1, 5, 3, 4}});
    view_->reloadData();
    // Below the chart area at the far right.
    press({374, 395});
    const double last = view_->convertValueToPointOnAxisX(3);
    // The selection ends exactly on the last point's x, not at the finger's 374.
    EXPECT_EQ(view_->selectionPoint().x, last);
    EXPECT_EQ(view_->selectedIndex(), 3);
    // One line: shown whatever the distance.
    EXPECT_EQ(view_->shownLines(), std::vector<int64_t>{0});
    // The period label flips to the left of the line at the right edge.
    auto label = view_->selectionLayer()->sublayers()[0];
    // The label's right edge stays at least 2 points left of the selection line.
    EXPECT_LE(cg::maxX(label->frame()), last - 2 + 1e-9);
}

TEST(LineChartPopup, Placement) {
    struct Case {
        const char* name;
        fnd::Point a;
        fnd::Rect content;
        std::optional<fnd::Rect> frame;
        double base;
        double pointer;
    };
    const fnd::Rect content(0, 0, 320, 300);
    // Above a point at y = 100 the pointer's base is 12 away at 88, and the frame's bottom at 89
    // overlaps it by 1. Below the point the distance depends on the case: 12 for y = 5, but 9 for
    // y = 20. Centring on x = 300 would reach 330, so the frame moves left by 10 to fit into 320.
    const Case cases[] = {
        {"above the point", {100, 100}, content, fnd::Rect(70, 59, 60, 30), 88, 8},
        {"wholly above: below", {100, 5}, content, fnd::Rect(70, 16, 60, 30), 17, -8},
        {"cut at the top: below", {100, 20}, content, fnd::Rect(70, 28, 60, 30), 29, -8},
        {"right edge: shifted left", {300, 100}, content, fnd::Rect(260, 59, 60, 30), 88, 8},
        {"left edge: shifted right", {10, 100}, content, fnd::Rect(0, 59, 60, 30), 88, 8},
        {"no room either way", {100, 200}, fnd::Rect(0, 0, 320, 20), std::nullopt, 212, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = LineChartView::placePopup(c.a, {60, 30}, c.content);
        // With no room the frame is empty, yet the pointer's base and direction are still filled
        // in and compared.
        EXPECT_EQ(placed.frame, c.frame);
        EXPECT_EQ(placed.pointerBase, c.base);
        EXPECT_EQ(placed.pointer, c.pointer);
    }
}

TEST_F(LineChartViewTest, MaskIndexFadesFromItsPoint) {
    struct Case {
        const char* name;
        int64_t index;
        // The opacity of the lines at the first and last point.
        double first;
        double last;
    };
    // The fade starts at the mask index itself, so with index 3 of four points no stretch of the
    // line is left to fade.
    const Case cases[] = {
        {"all in the future", -1, 0.5, 0.5},
        {"from point 2", 2, 1, 0.5},
        {"at the last point", 3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows_->set({{1, 2, 3, 4}});
        view_->setMaskIndexNumber(c.index);
        view_->reloadData();
        // The gradient sits inside a holder layer and carries a shape mask itself, so the fade and
        // the shape both act on the lines.
        auto holder = view_->linesLayerTop()->mask();
        ASSERT_TRUE(holder && holder->sublayers().size() == 1);
        auto gradient = std::dynamic_pointer_cast<ui::GradientLayer>(holder->sublayers()[0]);
        ASSERT_TRUE(gradient);
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::ShapeLayer>(gradient->mask()));
        const double width = view_->bounds().width();
        // Gradient locations are fractions of the view's width. Index 2 of four points lies near x
        // = 246.7, so its location is about 0.658; index -1 gives a negative location, which is
        // expected unclamped.
        const double at = view_->convertValueToPointOnAxisX(c.index) / width;
        // The same location twice makes a hard step in opacity instead of a gradual fade.
        EXPECT_EQ(gradient->locations(), (std::vector<double>{0, at, at, 1}));
        // The samples are moved slightly inward from the line's ends. For index 3 this matters:
        // the last sample falls just before the step and still reads full opacity.
        EXPECT_NEAR(gradient->colorAt(view_->convertValueToPointOnAxisX(0) / width + 1e-6).alpha(),
                    c.first, 1e-9);
        EXPECT_NEAR(gradient->colorAt(view_->convertValueToPointOnAxisX(3) / width - 1e-6).alpha(),
                    c.last, 1e-9);
    }
}

}  // namespace
}  // namespace orv
