/*
 * Drives a pie chart through reloads, resizes and taps and checks what its slice layers end up
 * with: angles, drawn paths, label texts and colours, outlines and delegate calls. A fixture owns
 * the chart, a data source whose vectors the tests rewrite between reloads, and a log of delegate
 * calls. Slices exist after a reload, so each test fills the source and reloads before it reads
 * them. Time moves when a test calls advance() or runUntilIdle(), which makes the state halfway
 * through an animation checkable. A derived fixture puts the chart in a window so that taps can be
 * sent to it at window points.
 */
#include "app/kit/charts/XYPieChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/kit/charts/SliceLayer.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Twelve o'clock, where the first slice starts. With y growing downwards, sin(3π/2) = -1 points up
// and growing angles run clockwise.
constexpr double kTop = 3 * std::numbers::pi / 2;
// Slice bounds are written as kTop plus a share of this, so 40 of 100 ends at kTop + 0.4 * kTurn.
constexpr double kTurn = 2 * std::numbers::pi;

// A data source with public vectors, so a test changes the data by assigning to them and
// reloading. The count comes from `values` alone; `texts` and `colours` may be shorter.
class Slices : public XYPieChartDataSource {
public:
    explicit Slices(std::vector<double> values) : values(std::move(values)) {}
    uint64_t numberOfSlicesInPieChart(XYPieChart&) override { return values.size(); }
    // Unchecked: the index must be below the count last reported, so `values` must not shrink
    // while a reload is reading it.
    double valueForSliceAtIndex(XYPieChart&, uint64_t index) override { return values[index]; }
    // Filling `texts` is what switches custom labels on. With it empty the chart writes its own
    // percentages or values.
    bool respondsToTextForSlice() const override { return !texts.empty(); }
    std::optional<std::string> textForSliceAtIndex(XYPieChart&, uint64_t index) override {
        return index < texts.size() ? std::optional(texts[index]) : std::nullopt;
    }
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart&, uint64_t index) override {
        // An index past the end gives none, which leaves the slice with the chart's default
        // colour.
        return index < colours.size() ? std::optional(colours[index]) : std::nullopt;
    }
    std::vector<double> values;
    std::vector<std::string> texts;
    std::vector<cg::Color> colours;
};

// Writes each delegate call as a line such as "will select 1", so one comparison of `events`
// checks which calls came, for which slice and in what order.
class SelectionLog : public XYPieChartDelegate {
public:
    void willSelectSliceAtIndex(XYPieChart&, uint64_t i) override { add("will select", i); }
    void didSelectSliceAtIndex(XYPieChart&, uint64_t i) override { add("did select", i); }
    void willDeselectSliceAtIndex(XYPieChart&, uint64_t i) override { add("will deselect", i); }
    void didDeselectSliceAtIndex(XYPieChart&, uint64_t i) override { add("did deselect", i); }
    void add(const std::string& what, uint64_t i) { events.push_back(what + " " + std::to_string(i)); }
    std::vector<std::string> events;
};

class XYPieChartTest : public testing::UIKitTest {
protected:
    // Builds a fresh 300 by 300 chart, which has a pie radius of 140, and returns it without
    // reloading, so it has no slices yet. Calling it again, as the table tests do for each case,
    // replaces both chart and source.
    std::shared_ptr<XYPieChart> makeChart(std::vector<double> values) {
        chart_ = ui::create<XYPieChart>(fnd::Rect(0, 0, 300, 300));
        source_ = std::make_shared<Slices>(std::move(values));
        // The chart keeps just weak pointers to its source and delegate; the fixture's `source_`
        // and `log_` keep the two alive.
        chart_->setDataSource(source_);
        chart_->setDelegate(log_);
        return chart_;
    }
    // The layers' own start angles, which are the targets of a running animation and not what is
    // on screen.
    std::vector<double> starts() const {
        std::vector<double> angles;
        for (const auto& slice : chart_->sliceLayers()) {
            angles.push_back(slice->startAngle());
        }
        return angles;
    }
    // The end angle on screen at this moment, which lags behind endAngle() while an animation
    // runs. The slice must exist and the layer must hold a presentation value for the key.
    double shownEnd(size_t i) const {
        return std::get<double>(*chart_->sliceLayers()[i]->presentationValueForKey("endAngle"));
    }
    // A label without a string reads as "", so tests can't tell a missing text from an empty one.
    std::string label(size_t i) const {
        return chart_->sliceLayers()[i]->label()->string().value_or("");
    }

    std::shared_ptr<XYPieChart> chart_;
    std::shared_ptr<Slices> source_;
    // Shared by all charts of one test, so tests clear `events` before the step they want to look
    // at.
    std::shared_ptr<SelectionLog> log_ = std::make_shared<SelectionLog>();
};

TEST_F(XYPieChartTest, SetUpFollowsTheSize) {
    struct Case {
        double side;
        double radius;
        double fontSize;
        double labelRadius;
        double offset;
    };
    // The radius is half the shorter side less 10: 100 gives 40, 300 gives 140, 600 gives 290. A
    // tenth of it is the font size, kept within 5 and 24, and also the push-out offset, at least
    // 10. The label radius is three quarters of it without the fraction, so 290 gives 217 and not
    // 217.5.
    const Case cases[] = {
        {100, 40, 5, 30, 10},      // small: font 5, offset at least 10
        {300, 140, 14, 105, 14},   // ⌊140⌋ div 10
        {600, 290, 24, 217, 29},   // large: font 24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // The chart is 50 taller than wide, which shows that the shorter side sets the radius
        // while the inner view is still centred in the whole frame.
        auto chart = ui::create<XYPieChart>(fnd::Rect(0, 0, c.side, c.side + 50));
        EXPECT_EQ(chart->pieRadius(), c.radius);
        EXPECT_EQ(chart->labelFont().pointSize(), c.fontSize);
        EXPECT_EQ(chart->labelRadius(), c.labelRadius);
        EXPECT_EQ(chart->selectedSliceOffsetRadius(), c.offset);
        // Single-precision 0.55 widened to double; an exact comparison with the double 0.55 would
        // fail.
        EXPECT_EQ(chart->pieInnerRadiusRatio(), 0.550000011920929);
        EXPECT_EQ(chart->startPieAngle(), 4.71238898038469);
        EXPECT_EQ(chart->animationSpeed(), 0.5);
        // The pie's centre is in the inner view's coordinates, hence (radius, radius), while the
        // view's own centre below is in the chart's.
        EXPECT_EQ(chart->pieCenter(), (fnd::Point{c.radius, c.radius}));
        EXPECT_EQ(chart->pieView()->center(), (fnd::Point{c.side / 2, (c.side + 50) / 2}));
    }
}

TEST_F(XYPieChartTest, SizeChangeReplacesACustomFontAndInnerRatio) {
    makeChart({1, 1});
    chart_->setLabelFont(fnd::Font::systemFontOfSize(30));
    chart_->setPieInnerRadiusRatio(0);
    // The new size alone discards both settings: 200 gives radius 90 and a bold font of 90 / 10 =
    // 9. Code that wants its own font or ratio has to set it after the last size change.
    chart_->setFrame(fnd::Rect(0, 0, 200, 200));
    EXPECT_EQ(chart_->labelFont(), fnd::Font::boldSystemFontOfSize(9));
    EXPECT_EQ(chart_->pieInnerRadiusRatio(), 0.550000011920929);
    EXPECT_EQ(chart_->pieRadius(), 90);
}

TEST_F(XYPieChartTest, FirstReloadGrowsFromTheTopOverHalfASecond) {
    // Set before the reload, so that its animations play out over the time that advance() passes.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    makeChart({40, 30, 20, 10});
    int ends = 0;
    chart_->setEndUpdateAnimation([&] { ++ends; });
    chart_->reloadData();
    // The slices' own angles are the targets at once...
    const std::vector<double> targets{kTop, kTop + 0.4 * kTurn, kTop + 0.7 * kTurn,
                                      kTop + 0.9 * kTurn};
    // 40, 30, 20 and 10 add up to 100, so the slices start at 0, 0.4, 0.7 and 0.9 of a turn.
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_NEAR(starts()[i], targets[i], 1e-12);
    }
    // ...while what shows starts at the top.
    EXPECT_NEAR(shownEnd(3), kTop, 1e-9);
    EXPECT_FALSE(chart_->animationTimer());
    // The animations start on the next turn; the frame timer ticks from then.
    ui::testing::advance(0.01);
    ASSERT_TRUE(chart_->animationTimer());
    // Together with the 0.01 above this makes 0.25 s, half of the 0.5 s animation.
    ui::testing::advance(0.24);
    EXPECT_FLOAT_EQ(chart_->animationTimer()->timeInterval(), 0.016666668f);
    const double midway = shownEnd(3);
    // The bounds are wide on purpose: they require real progress of the last slice's end without
    // fixing the shape of the timing curve.
    EXPECT_GT(midway, kTop + 0.3 * kTurn);
    EXPECT_LT(midway, kTop + kTurn);
    // Two for each of the four slices, the start and the end angle. The first slice's start counts
    // too, though it goes from the top to the top.
    EXPECT_EQ(chart_->runningAnimationCount(), 8u);
    // The frame timer has drawn the slice at its presented angles.
    const auto path = chart_->sliceLayers()[3]->path();
    // Stops the test here when nothing has been drawn, since the next check dereferences the path.
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, XYPieChart::slicePath(chart_->pieCenter(), 140,
                                           std::get<double>(*chart_->sliceLayers()[3]->presentationValueForKey("startAngle")),
                                           midway, chart_->pieInnerRadiusRatio()));
    // Brings the total to 0.55 s, past the end of every animation, so the timer and the list of
    // running ones must be gone.
    ui::testing::advance(0.3);
    EXPECT_NEAR(shownEnd(3), kTop + kTurn, 1e-12);
    EXPECT_FALSE(chart_->animationTimer());
    EXPECT_EQ(chart_->runningAnimationCount(), 0u);
    // The block runs once for the whole reload, not once for each of the eight animations that
    // stop.
    EXPECT_EQ(ends, 1);
    // The last drawing must use the final angles. A path left over from the last timer tick could
    // stop slightly short of them.
    EXPECT_EQ(*chart_->sliceLayers()[3]->path(),
              XYPieChart::slicePath(chart_->pieCenter(), 140, chart_->sliceLayers()[3]->startAngle(),
                                    chart_->sliceLayers()[3]->endAngle(),
                                    chart_->pieInnerRadiusRatio()));
    // 100 is the resting depth of a slice; an outlined one lies higher.
    for (const auto& slice : chart_->sliceLayers()) {
        EXPECT_EQ(slice->zPosition(), 100);
    }
}

TEST_F(XYPieChartTest, ImmediateReloadEndsItsAnimationsOnce) {
    makeChart({40, 30, 20, 10});
    int ends = 0;
    chart_->setEndUpdateAnimation([&] { ++ends; });
    chart_->reloadData();
    ui::testing::runUntilIdle();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(chart_->animationTimer());
    EXPECT_EQ(chart_->runningAnimationCount(), 0u);
    // The slices show their final angles.
    EXPECT_EQ(*chart_->sliceLayers()[3]->path(),
              XYPieChart::slicePath(chart_->pieCenter(), 140, chart_->sliceLayers()[3]->startAngle(),
                                    chart_->sliceLayers()[3]->endAngle(),
                                    chart_->pieInnerRadiusRatio()));
}

TEST_F(XYPieChartTest, ReloadMidAnimationMovesOnFromWhatShows) {
    ui::Animation::setMode(ui::AnimationMode::Timed);
    makeChart({1, 1});
    chart_->reloadData();
    ui::testing::advance(0.2);
    // The first slice is on its way to half a turn. The new values 1 and 3 give it a quarter, so
    // the second reload changes its target in mid-flight.
    const double shown = shownEnd(0);
    source_->values = {1, 3};
    chart_->reloadData();
    // The target has changed but the picture must not jump: the new animation starts from the
    // angle that was showing.
    EXPECT_NEAR(shownEnd(0), shown, 1e-9);
    EXPECT_NEAR(chart_->sliceLayers()[0]->endAngle(), kTop + 0.25 * kTurn, 1e-12);
    ui::testing::advance(0.6);
    EXPECT_NEAR(shownEnd(0), kTop + 0.25 * kTurn, 1e-12);
    EXPECT_FALSE(chart_->animationTimer());
}

TEST_F(XYPieChartTest, ReloadWithoutAnimationShowsFinalAnglesAtOnce) {
    makeChart({1, 3});
    // No time passes before the checks, so angles, paths and label positions must all be in place
    // when the call returns.
    chart_->reloadData(false);
    EXPECT_EQ(starts(), (std::vector<double>{kTop, kTop + 0.25 * kTurn}));
    EXPECT_EQ(*chart_->sliceLayers()[1]->path(),
              XYPieChart::slicePath(chart_->pieCenter(), 140, kTop + 0.25 * kTurn, kTop + kTurn,
                                    chart_->pieInnerRadiusRatio()));
    // The label sits on the label radius at the middle angle.
    const fnd::Point at = chart_->sliceLayers()[1]->label()->position();
    // The second slice runs from 0.25 to 1 turn, so its middle is at (0.25 + 1) / 2 = 0.625. The
    // label lies 105 from the pie's centre at (140, 140).
    const double middle = kTop + 0.625 * kTurn;
    EXPECT_NEAR(at.x, 140 + 105 * std::cos(middle), 1e-9);
    EXPECT_NEAR(at.y, 140 + 105 * std::sin(middle), 1e-9);
}

TEST_F(XYPieChartTest, ZeroSumAfterDataClosesEverySliceAtTheTop) {
    makeChart({2, 2, 4});
    chart_->reloadData(false);
    // Three slices with a sum of 0. Dividing by that sum would give NaN angles; instead each slice
    // stays and closes to zero width at the top.
    source_->values = {0, 0, 0};
    chart_->reloadData();
    ui::testing::runUntilIdle();
    ASSERT_EQ(chart_->sliceLayers().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chart_->sliceLayers()[i]->startAngle(), kTop);
        EXPECT_EQ(chart_->sliceLayers()[i]->endAngle(), kTop);
        EXPECT_EQ(label(i), "");
    }
    EXPECT_TRUE(chart_->pieView()->isUserInteractionEnabled());
    // No slices at all: the reload without animation leaves everything.
    source_->values = {};
    // A copy of the pointers, so the comparison below checks that the very same layers remain, not
    // merely as many.
    const auto before = chart_->sliceLayers();
    chart_->reloadDataWithoutAnimation();
    EXPECT_EQ(chart_->sliceLayers(), before);
    // The next data grow out of the closed slices.
    source_->values = {1, 1, 2};
    chart_->reloadData(false);
    EXPECT_EQ(chart_->sliceLayers()[2]->endAngle(), kTop + kTurn);
}

TEST_F(XYPieChartTest, ChangingCountsKeepsSublayersInSliceOrder) {
    makeChart({1, 2, 3});
    chart_->reloadData();
    ui::testing::runUntilIdle();
    // Holding these pointers keeps a removed layer alive, so the end of the test can still ask
    // whether it has left its parent.
    const auto first = chart_->sliceLayers();
    struct Step {
        std::vector<double> values;
    };
    // From three slices up to five, down to two, then two again with equal values, where the
    // reload must neither add layers nor leave the timer running.
    const Step steps[] = {{{5, 4, 3, 2, 1}}, {{7, 8}}, {{7, 8}}};
    for (const auto& step : steps) {
        source_->values = step.values;
        chart_->reloadData();
        ui::testing::runUntilIdle();
        const auto slices = chart_->sliceLayers();
        // Must stop the test on a mismatch, because the loop below indexes both lists by this
        // count.
        ASSERT_EQ(slices.size(), step.values.size());
        ASSERT_EQ(chart_->pieView()->layer()->sublayers().size(), step.values.size());
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i]->value(), step.values[i]);
            EXPECT_EQ(chart_->pieView()->layer()->sublayers()[i], slices[i]);
        }
        // The slices that stay are served by the layers they had.
        EXPECT_EQ(slices[0], first[0]);
        EXPECT_EQ(slices[1], first[1]);
        EXPECT_FALSE(chart_->animationTimer());
    }
    EXPECT_FALSE(first[2]->superlayer());
}

TEST_F(XYPieChartTest, LabelsShowWhatFitsTheirArc) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool percentage;
        std::vector<std::string> texts;
        std::vector<std::string> labels;
    };
    // The thin slice has 0.1% of the turn, about 0.66 long at label radius 105, too short for any
    // text, while 99.9% rounds to "100%". In the last case the sum is 0 + 5 - 1 = 4, so 5 shows as
    // 125%, and values of 0 or less get no text.
    const Case cases[] = {
        {"percentages", {1, 3}, true, {}, {"25%", "75%"}},
        {"values rounded", {1.4, 2.6}, false, {}, {"1", "3"}},
        {"own texts", {1, 1}, false, {"a", "b"}, {"a", "b"}},
        {"no room on a thin arc", {1, 999}, true, {}, {"", "100%"}},
        {"zero and negative values", {0, 5, -1}, true, {}, {"", "125%", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeChart(c.values);
        source_->texts = c.texts;
        chart_->setShowPercentage(c.percentage);
        chart_->reloadData(false);
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(label(i), c.labels[i]) << i;
        }
    }
}

// A percentage reads on its slice: the chart's label colour where it does, otherwise white or
// black (a dark theme's light sum colour vanished on pale slices, a light theme's dark one on
// dark slices).
TEST_F(XYPieChartTest, PercentagesReadOnTheirSlices) {
    struct Case {
        const char* name;
        cg::Color label;
        cg::Color slice;
        cg::Color shown;
    };
    const cg::Color pale(0.95, 0.85, 0.4);
    const cg::Color deep(0.1, 0.15, 0.45);
    const cg::Color lightText(0.93, 0.93, 0.93);
    const cg::Color darkText(0.15, 0.15, 0.15);
    const Case cases[] = {
        {"light text on a deep slice keeps its colour", lightText, deep, lightText},
        {"light text on a pale slice turns black", lightText, pale, cg::Color::black()},
        {"dark text on a pale slice keeps its colour", darkText, pale, darkText},
        {"dark text on a deep slice turns white", darkText, deep, cg::Color::white()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal slices give each label half a turn, so none is dropped for lack of room.
        makeChart({1, 1});
        source_->colours = {c.slice, c.slice};
        chart_->setLabelColor(c.label);
        chart_->reloadData(false);
        for (const auto& slice : chart_->sliceLayers()) {
            // A label without a colour becomes clear here, which matches none of the expected
            // colours and so fails.
            const cg::Color shown = slice->label()->foregroundColor().value_or(cg::Color::clear());
            EXPECT_EQ(shown, c.shown);
            // Holds for kept colours as well as replaced ones, so a case whose expected colour is
            // itself hard to read fails too.
            EXPECT_GE(cg::contrastRatio(shown, c.slice), 4.5);
        }
    }
}

class XYPieChartScreenTest : public XYPieChartTest {
protected:
    void SetUp() override {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        makeChart({40, 30, 20, 10});
        // Moves the chart without changing its size, so the radius stays 140 and the pie's centre
        // lands at (150, 250) in the window.
        chart_->setFrame(fnd::Rect(0, 100, 300, 300));
        window_->addSubview(chart_);
    }
    void TearDown() override { window_->setHidden(true); }
    // A window point inside slice `index` of 40/30/20/10, in the ring.
    fnd::Point inSlice(double fractionFromTop) const {
        // The ring reaches from 140 * 0.55 = 77 to 140, so 110 is well inside it. Fractions up to
        // 0.4 hit slice 0, up to 0.7 slice 1, up to 0.9 slice 2 and the rest slice 3.
        const double angle = kTop + fractionFromTop * kTurn;
        return {150 + 110 * std::cos(angle), 250 + 110 * std::sin(angle)};
    }
    std::shared_ptr<ui::Window> window_;
};

TEST_F(XYPieChartScreenTest, TapsSelectToggleAndDeselect) {
    chart_->reloadData();
    ui::testing::runUntilIdle();
    struct Tap {
        const char* name;
        fnd::Point at;
        // Leaves the clock alone before the tap, so its end carries the same timestamp as the
        // previous one and is ignored.
        bool sameTime;
        std::vector<std::string> events;
        // The slice pushed out (-1 for none), and the index the chart keeps
        // (a tap outside deselects without forgetting the index).
        int64_t selected;
        int64_t index;
        bool outlined;
    };
    // The rows build on one another, each starting from the selection the row before left, so they
    // can't be reordered or removed singly. After the hole the kept index is still 3, yet tapping
    // slice 3 selects it again with no deselect calls, because the slice itself is no longer
    // pushed out.
    const Tap taps[] = {
        {"the 30 slice", inSlice(0.55), false, {"will select 1", "did select 1"}, 1, 1, false},
        {"the same again", inSlice(0.55), false, {"will deselect 1", "did deselect 1"}, -1, -1,
         false},
        {"the 30 slice again", inSlice(0.5), false, {"will select 1", "did select 1"}, 1, 1, false},
        {"another slice", inSlice(0.95), false,
         {"will deselect 1", "did deselect 1", "will select 3", "did select 3"}, 3, 3, false},
        // The end is ignored, so the outline of the touch-down stays.
        {"an end at the same time", inSlice(0.2), true, {}, 3, 3, true},
        {"the hole", fnd::Point{150, 250}, false, {"will deselect 3", "did deselect 3"}, -1, 3,
         false},
        {"the last slice after the hole", inSlice(0.95), false, {"will select 3", "did select 3"},
         3, 3, false},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.name);
        if (!tap.sameTime) {
            ui::testing::advance(1);
        }
        log_->events.clear();
        ui::input::tapAt(window_, tap.at);
        EXPECT_EQ(log_->events, tap.events);
        EXPECT_EQ(chart_->selectedSliceIndex(), tap.index);
        int outlined = 0;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(chart_->sliceLayers()[i]->isSelected(),
                      static_cast<int64_t>(i) == tap.selected);
            // Counts slices above the resting depth of 100, which shows whether an outline was
            // left behind after the touch.
            outlined += chart_->sliceLayers()[i]->zPosition() > 100 ? 1 : 0;
        }
        EXPECT_EQ(outlined, tap.outlined ? 1 : 0);
    }
}

TEST_F(XYPieChartScreenTest, GrowsOverHalfASecondThenTapsSelectAndDeselect) {
    ui::Animation::setMode(ui::AnimationMode::Timed);
    chart_->reloadData();
    ui::testing::advance(0.01);
    ui::testing::advance(0.24);
    EXPECT_LT(shownEnd(3), kTop + kTurn - 0.1);
    EXPECT_TRUE(chart_->animationTimer());
    // The three steps add up to 0.51 s, just past the animation's 0.5 s.
    ui::testing::advance(0.26);
    EXPECT_NEAR(shownEnd(3), kTop + kTurn, 1e-12);
    EXPECT_FALSE(chart_->animationTimer());

    ui::input::tapAt(window_, inSlice(0.55));
    EXPECT_EQ(log_->events, (std::vector<std::string>{"will select 1", "did select 1"}));
    EXPECT_TRUE(chart_->sliceLayers()[1]->isSelected());
    EXPECT_NE(chart_->sliceLayers()[1]->position(), (fnd::Point{0, 0}));
    // Gives the second tap a timestamp of its own; with an equal one its end would be ignored and
    // the slice would stay selected.
    ui::testing::advance(0.5);
    log_->events.clear();
    ui::input::tapAt(window_, inSlice(0.55));
    EXPECT_EQ(log_->events, (std::vector<std::string>{"will deselect 1", "did deselect 1"}));
    // The layer's own position is back at once; no time has to pass for it.
    EXPECT_EQ(chart_->sliceLayers()[1]->position(), (fnd::Point{0, 0}));
    EXPECT_EQ(chart_->selectedSliceIndex(), -1);
}

TEST_F(XYPieChartScreenTest, SelectedSlicePushesOutAlongItsMiddle) {
    ui::Animation::setMode(ui::AnimationMode::Timed);
    chart_->reloadData();
    // Lets the 0.5 s growth finish, so the tap meets slices at their final angles.
    ui::testing::advance(0.6);
    ui::input::tapAt(window_, inSlice(0.55));
    const auto slice = chart_->sliceLayers()[1];
    const double middle = kTop + 0.55 * kTurn;
    // The slice spans 0.4 to 0.7 turn, so its middle is at 0.55, or 270° + 198° = 108° past a full
    // turn. With offset 14 that is about (-4.3, 13.3), down and slightly left; x is negative, so
    // the checks below compare absolute values.
    const fnd::Point out{14 * std::cos(middle), 14 * std::sin(middle)};
    EXPECT_NEAR(slice->position().x, out.x, 1e-9);
    EXPECT_NEAR(slice->position().y, out.y, 1e-9);
    // Implicitly animated over the default 0.25 s.
    ui::testing::advance(0.1);
    EXPECT_GT(std::abs(slice->presentation().position.x), 0);
    EXPECT_LT(std::abs(slice->presentation().position.x), std::abs(out.x));
    // 0.3 s in all, past the 0.25 s of the implicit animation, so what shows has reached the
    // layer's position.
    ui::testing::advance(0.2);
    EXPECT_NEAR(slice->presentation().position.x, out.x, 1e-9);
    // Selecting through the chart tells no delegate.
    log_->events.clear();
    chart_->setSliceDeselectedAtIndex(1);
    chart_->setSliceSelectedAtIndex(2);
    EXPECT_TRUE(log_->events.empty());
}

TEST_F(XYPieChartScreenTest, OutlineUnderAFingerTakesTheTintAndComesOnTop) {
    chart_->reloadData(false);
    // In the inner view's coordinates, where the pie's centre is (140, 140), unlike the window
    // points that inSlice gives.
    const fnd::Point inPie{140 + 110 * std::cos(kTop + 0.55 * kTurn),
                           140 + 110 * std::sin(kTop + 0.55 * kTurn)};
    EXPECT_EQ(chart_->getCurrentSelectedOnTouch(inPie), 1);
    const auto slice = chart_->sliceLayers()[1];
    // The largest single-precision value, which puts the outlined slice above its siblings at 100
    // whatever their order.
    EXPECT_EQ(slice->zPosition(), 3.4028234663852886e38);
    EXPECT_EQ(slice->lineWidth(), 3);
    EXPECT_EQ(slice->lineJoin(), cg::LineJoin::Bevel);
    // The centre lies in the hole, so no slice is hit. The call also takes back the earlier
    // outline: the depth returns to 100 and the stroke to the fill colour.
    EXPECT_EQ(chart_->getCurrentSelectedOnTouch({140, 140}), -1);
    EXPECT_EQ(slice->zPosition(), 100);
    EXPECT_EQ(slice->strokeColor(), slice->fillColor());
}

TEST(SliceLayerText, DescriptionGivesDegrees) {
    auto slice = ui::create<SliceLayer>();
    slice->setValue(12.5);
    slice->setPercentage(0.25);
    slice->setStartAngle(std::numbers::pi);
    slice->setEndAngle(3 * std::numbers::pi / 2);
    // Angles are stored in radians and printed in degrees: π as 180 and 3π/2 as 270.
    EXPECT_EQ(slice->description(),
              "value:12.500000, percentage:0, start:180.000000, end:270.000000");
    // A change of the end angle has to redraw the slice, since its shape depends on it; a change
    // of opacity does not.
    EXPECT_TRUE(slice->needsDisplayForKey("endAngle"));
    EXPECT_FALSE(slice->needsDisplayForKey("opacity"));
}

TEST(PieDefaultColors, FollowHueAndSaturationSteps) {
    // Index 0: hue 0.02, saturation 0.3; index 9: hue 0.07, saturation 0.4.
    const cg::Color first = XYPieChart::defaultColorForIndex(0);
    // Hue 0.02 lies 0.02 * 6 = 0.12 into the first of six hue sectors. There red is the full
    // brightness 0.91, blue is brightness * (1 - saturation), and green rises between them with
    // the 0.12, giving about 0.670.
    EXPECT_NEAR(first.red(), 0.91, 1e-9);
    EXPECT_NEAR(first.blue(), 0.91 * 0.7, 1e-9);
    EXPECT_NEAR(first.green(), 0.91 * (1 - 0.3 * (1 - 0.12)), 1e-9);
    const cg::Color tenth = XYPieChart::defaultColorForIndex(9);
    EXPECT_NEAR(tenth.blue(), 0.91 * 0.6, 1e-9);
    // Hue 0.07 is 0.07 * 6 = 0.42 into the same sector, so with saturation 0.4 green is about
    // 0.699.
    EXPECT_NEAR(tenth.green(), 0.91 * (1 - 0.4 * (1 - 0.42)), 1e-9);
}

}  // namespace
}  // namespace orv
