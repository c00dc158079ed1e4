/*
 * Checks the budget ring by reading its shape layers after a draw, not by looking at pixels.
 * makeArc gives an awakened view, drawOnce calls its draw method directly, and shown reduces a
 * layer to a comparable value that the ring and disc helpers build for the expected side. The
 * cases cover geometry and colours, the reuse and hiding of layers, and the rule that a draw
 * without changes touches nothing. Colours depend on the suite's theme, which the fixture sets to
 * 3 and some tests change on the way.
 */
#include "extensions/today/views/BudgetArcView.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ShapeLayer.h"

namespace orv::today {
namespace {

constexpr double kPi = std::numbers::pi;

// What one of the ring's layers shows after a draw: nothing, or a path in a colour.
struct ShownLayer {
    std::optional<cg::Path> path;
    std::optional<cg::Color> stroke;
    std::optional<cg::Color> fill;
    double lineWidth = 0;
    friend bool operator==(const ShownLayer&, const ShownLayer&) = default;
};

// A layer that was never made and one that is hidden look the same to the user, so both become
// nullopt.
std::optional<ShownLayer> shown(const std::shared_ptr<ui::ShapeLayer>& layer) {
    if (!layer || layer->isHidden()) {
        return std::nullopt;
    }
    return ShownLayer{layer->path(), layer->strokeColor(), layer->fillColor(), layer->lineWidth()};
}

// Expects no fill at all, since a ring layer with even a clear fill would not compare equal.
ShownLayer ring(double centre, double radius, double start, double end, double width,
                cg::Color colour) {
    return {cg::Path::arc({centre, centre}, radius, start, end, true), colour, std::nullopt,
            width};
}

// The line width of 1 is part of the comparison although the disc has no stroke, because
// setUpLayers sets it.
ShownLayer disc(double centre, double radius, cg::Color colour) {
    return {cg::Path::arc({centre, centre}, radius, 0, 2 * kPi, true), std::nullopt, colour, 1};
}

class BudgetArcViewTest : public testing::TodayViewsTest {
protected:
    void SetUp() override {
        TodayViewsTest::SetUp();
        // Theme 3: white budget colours, red over and green within the budget.
        setSuiteTheme(3);
    }
    static std::shared_ptr<BudgetArcView> makeArc(double side) {
        auto arc = ui::create<BudgetArcView>(fnd::Rect(0, 0, side, side));
        // Awakening turns on the border and the clockwise direction, so tests that want neither
        // must switch them off afterwards.
        arc->awakeFromNib();
        return arc;
    }
    static void drawOnce(BudgetArcView& arc) {
        // Calling draw directly makes the tests independent of redraw requests, which matters
        // because most of the view's setters don't make one. The image context only gives draw
        // something to run in.
        cg::ImageContextScope scope(arc.bounds().size, false, 1);
        arc.draw(scope.context(), arc.bounds());
    }

    const cg::Color line = testing::rgb255(255, 255, 255, 77.0 / 255);
    const cg::Color budgetFill = testing::rgb255(255, 255, 255, 38.0 / 255);
    const cg::Color positive = testing::rgb255(83, 215, 95);
    const cg::Color negative = testing::rgb255(255, 59, 46);
    // The opacity is a widened float: double(0.15f) is not the same number as 0.15, and the
    // colours are compared with ==.
    const cg::Color positiveFill = testing::rgb255(83, 215, 95, double(0.15f));
    const cg::Color negativeFill = testing::rgb255(255, 59, 46, double(0.15f));
};

TEST_F(BudgetArcViewTest, StrokesByPercentFillAndSize) {
    struct Size {
        double side, centre, radius, width;
    };
    // Line width 1 up to 26 points and 2 above; the radius is half the inset height, truncated.
    const std::vector<Size> sizes{{26, 13, 12, 1}, {27, 13.5, 12, 2}, {60, 30, 29, 2}};
    const double top = 3 * kPi / 2;
    // At 26 points the line is 1 wide, the inset height 25 and its half 12.5, cut to 12. At 27 the
    // wider line again leaves 25 and so 12, and at 60 it leaves 58 and so 29.
    for (const Size& s : sizes) {
        for (bool filled : {false, true}) {
            struct Case {
                double percent;
                std::optional<ShownLayer> used, rest, inside;
            };
            const std::optional<ShownLayer> none;
            // Computed with the same steps as in setUpLayers, so that both sides arrive at the
            // same double, here 3π/2 + π/2.
            const auto quarter = top + 2 * kPi * 0.25;
            const std::vector<Case> cases{
                {0, none, ring(s.centre, s.radius, 0, 2 * kPi, s.width, line),
                 disc(s.centre, s.radius - s.width / 2, budgetFill)},
                {0.25, ring(s.centre, s.radius, top, quarter, s.width, positive),
                 ring(s.centre, s.radius, quarter, top, s.width, line),
                 disc(s.centre, s.radius - s.width / 2, budgetFill)},
                {1, none, ring(s.centre, s.radius, 0, 2 * kPi, s.width, positive),
                 disc(s.centre, s.radius - s.width / 2, positiveFill)},
                {1.5, none, ring(s.centre, s.radius, 0, 2 * kPi, s.width, positive),
                 disc(s.centre, s.radius - s.width / 2, positiveFill)},
                {-0.3, none, ring(s.centre, s.radius, 0, 2 * kPi, s.width, line),
                 disc(s.centre, s.radius - s.width / 2, budgetFill)},
                // Below the single-precision epsilon a budget counts as unused.
                {1e-8, none, ring(s.centre, s.radius, 0, 2 * kPi, s.width, line),
                 disc(s.centre, s.radius - s.width / 2, budgetFill)},
            };
            // Only the 0.25 case has a used part of its own. The others draw one whole circle, in
            // the value colour from 1 upwards and in the budget colour at or near 0, where -0.3
            // also lands because it is stored as 0.
            for (const Case& c : cases) {
                SCOPED_TRACE("side " + std::to_string(s.side) + " percent " +
                             std::to_string(c.percent) + (filled ? " filled" : ""));
                auto arc = makeArc(s.side);
                // The arguments are the negative and disabled flags, the percent, then disc,
                // border and clockwise.
                arc->configureWithViewModel(
                    BudgetArcViewModel(false, false, float(c.percent), filled, true, true));
                drawOnce(*arc);
                EXPECT_EQ(arc->lineWidth(), s.width);
                EXPECT_EQ(shown(arc->borderColorLayer()), c.used);
                EXPECT_EQ(shown(arc->borderLayer()), c.rest);
                // Each case has a new view, so without the fill flag the disc layer was never made
                // and shows as none.
                EXPECT_EQ(shown(arc->backgroundLayer()), filled ? c.inside : none);
            }
        }
    }
}

TEST_F(BudgetArcViewTest, NegativeAndDisabledColoursOfAUsedBudget) {
    auto arc = makeArc(60);
    arc->configureWithViewModel(BudgetArcViewModel(true, false, 1.0f, true, true, true));
    drawOnce(*arc);
    EXPECT_EQ(shown(arc->borderLayer())->stroke, negative);
    EXPECT_EQ(shown(arc->backgroundLayer())->fill, negativeFill);

    // Disabled wins over negative: the theme's tint, its disc at 0.15.
    setSuiteTheme(2);
    arc->configureWithViewModel(BudgetArcViewModel(true, true, 1.0f, true, true, true));
    drawOnce(*arc);
    EXPECT_EQ(shown(arc->borderLayer())->stroke, testing::rgb255(90, 89, 81));
    EXPECT_EQ(shown(arc->backgroundLayer())->fill, testing::rgb255(90, 89, 81, double(0.15f)));
    // Below a full budget the disc keeps the budget fill, whatever the state.
    arc->setProcent(0.5);
    drawOnce(*arc);
    EXPECT_EQ(shown(arc->backgroundLayer())->fill, testing::rgb255(90, 89, 81, 38.0 / 255));
    // The ring differs from the disc here: its used part has the tint at half the budget already,
    // because the disabled flag decides its colour at any percent.
    EXPECT_EQ(shown(arc->borderColorLayer())->stroke, testing::rgb255(90, 89, 81));

    // Colours stored on the view win over the palette's fills.
    arc->setIsDisabledColor(false);
    // The view is still negative from the last model, so with the disabled flag gone a used-up
    // budget picks the negative fill.
    arc->setProcent(2);
    arc->setNegativeFillColor(cg::Color(0, 0, 1, 1));
    drawOnce(*arc);
    EXPECT_EQ(shown(arc->backgroundLayer())->fill, cg::Color(0, 0, 1, 1));
}

TEST_F(BudgetArcViewTest, LayersAreMadeOnFirstNeedAndHiddenWhenNoLongerNeeded) {
    auto arc = makeArc(60);
    EXPECT_FALSE(arc->borderLayer());
    // Awakening turned the border on and the disc is off by default, so now the draw needs no
    // layer and must make none.
    arc->setFillBorder(false);
    drawOnce(*arc);
    EXPECT_FALSE(arc->borderLayer());
    EXPECT_FALSE(arc->backgroundLayer());

    arc->setFillBorder(true);
    arc->setFillBackground(true);
    // A partly used budget with a disc is the one state that needs all three layers at once.
    arc->setProcent(0.25);
    drawOnce(*arc);
    ASSERT_TRUE(arc->borderColorLayer());
    // Held so that the check after the next draw can compare pointers and tell a reused layer from
    // a new one.
    const auto used = arc->borderColorLayer();
    EXPECT_EQ(arc->layer()->sublayers().size(), 3u);

    // A full budget leaves the used-part layer in place but hidden; no layer is made twice.
    arc->setProcent(1);
    arc->setFillBackground(false);
    drawOnce(*arc);
    EXPECT_EQ(arc->borderColorLayer(), used);
    EXPECT_TRUE(used->isHidden());
    EXPECT_TRUE(arc->backgroundLayer()->isHidden());
    // The whole circle of a full budget uses the layer that showed the unused rest before, so that
    // one stays visible.
    EXPECT_FALSE(arc->borderLayer()->isHidden());
    EXPECT_EQ(arc->layer()->sublayers().size(), 3u);
}

// A draw after any change shows what the first draw of a ring made with the same values shows,
// whether the change came through the view or through the suite's theme.
TEST_F(BudgetArcViewTest, ADrawAfterAChangeShowsWhatAFirstDrawShows) {
    struct Change {
        std::string name;
        std::function<void(BudgetArcView&)> apply;
    };
    // One entry for each input that the view's snapshot compares. A new input of the ring belongs
    // here as well, since a change that the comparison misses would show up as a difference from
    // the fresh ring. The size entry also takes the line width from 2 to 1, as 24 is below the
    // 26-point limit.
    const std::vector<Change> changes{
        {"suite theme", [this](BudgetArcView&) { setSuiteTheme(2); }},
        {"percent", [](BudgetArcView& arc) { arc.setProcent(0.6); }},
        {"used up", [](BudgetArcView& arc) { arc.setProcent(1.2); }},
        {"negative", [](BudgetArcView& arc) { arc.setIsNegativeColor(true); }},
        {"disabled", [](BudgetArcView& arc) { arc.setIsDisabledColor(true); }},
        {"size", [](BudgetArcView& arc) { arc.setFrame(fnd::Rect(0, 0, 24, 24)); }},
        {"custom width", [](BudgetArcView& arc) { arc.setCustomBorderWidth(1.5); }},
        {"counter-clockwise", [](BudgetArcView& arc) { arc.setClockwiseFill(false); }},
        {"no border", [](BudgetArcView& arc) { arc.setFillBorder(false); }},
        {"no disc", [](BudgetArcView& arc) { arc.setFillBackground(false); }},
        {"stored fills",
         [](BudgetArcView& arc) {
             // The view is not negative in this test, so only the positive colour can appear; the
             // negative one still counts as a change.
             arc.setPositiveFillColor(cg::Color(0, 0, 1, 1));
             arc.setNegativeFillColor(cg::Color(1, 0, 1, 1));
         }},
    };
    // Below the budget and used up: the stored fills show only on a used budget's disc.
    for (const double start : {0.25, 1.5}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name + " from " + std::to_string(start));
            // The suite theme entry leaves theme 2 behind, so each round has to start by setting 3
            // again.
            setSuiteTheme(3);
            const auto configured = [start] {
                auto arc = makeArc(60);
                arc->configureWithViewModel(
                    BudgetArcViewModel(false, false, float(start), true, true, true));
                return arc;
            };
            // This view goes through a draw before the change, so its second draw must notice the
            // difference and also hide layers that are no longer needed.
            auto drawnBefore = configured();
            drawOnce(*drawnBefore);
            change.apply(*drawnBefore);
            drawOnce(*drawnBefore);
            // This one gets the change before it has ever been drawn, so it has no earlier
            // snapshot or layers that could hide a mistake.
            auto fresh = configured();
            change.apply(*fresh);
            drawOnce(*fresh);
            EXPECT_EQ(shown(drawnBefore->borderColorLayer()), shown(fresh->borderColorLayer()));
            EXPECT_EQ(shown(drawnBefore->borderLayer()), shown(fresh->borderLayer()));
            EXPECT_EQ(shown(drawnBefore->backgroundLayer()), shown(fresh->backgroundLayer()));
        }
    }
}

// Drawn again with nothing changed, the ring leaves its layers as the last draw set them up.
TEST_F(BudgetArcViewTest, ADrawThatFindsNothingChangedLeavesTheLayersAlone) {
    auto arc = makeArc(60);
    arc->configureWithViewModel(BudgetArcViewModel(false, false, 0.25f, true, true, true));
    drawOnce(*arc);
    ASSERT_TRUE(arc->borderLayer());
    // A marker: setting the layers up would put the width back to 2 for a 60-point view, so a 7
    // that survives proves that draw returned early.
    arc->borderLayer()->setLineWidth(7);
    drawOnce(*arc);
    EXPECT_EQ(arc->borderLayer()->lineWidth(), 7);
    // The same value set again is no change either.
    arc->setProcent(0.25);
    // 0.25 is exact in single precision, so the value set here equals the one from the model, and
    // the snapshot stays the same.
    drawOnce(*arc);
    EXPECT_EQ(arc->borderLayer()->lineWidth(), 7);
    // A real change sets up all the ring's layers again, which replaces the marker with 2.
    arc->setProcent(0.3);
    drawOnce(*arc);
    EXPECT_EQ(arc->borderLayer()->lineWidth(), 2);
}

TEST_F(BudgetArcViewTest, AwakeningDrawsTheRingClockwiseAndNegativePercentsAreZero) {
    // Made without makeArc, in order to see the flags before awakening.
    auto arc = ui::create<BudgetArcView>(fnd::Rect(0, 0, 40, 40));
    EXPECT_FALSE(arc->fillBorder());
    arc->awakeFromNib();
    EXPECT_TRUE(arc->fillBorder());
    EXPECT_TRUE(arc->clockwiseFill());
    EXPECT_EQ(arc->backgroundColor(), cg::Color::clear());
    arc->setProcent(-0.3);
    EXPECT_EQ(arc->procent(), 0);
    // The model's percent arrives widened from single precision.
    arc->configureWithViewModel(BudgetArcViewModel(false, false, 0.83f, false, true, false));
    EXPECT_EQ(arc->procent(), double(0.83f));
    // The model's last argument overrides the clockwise default that awakening had set.
    EXPECT_FALSE(arc->clockwiseFill());
}

TEST_F(BudgetArcViewTest, InnerDiameterAndLineWidth) {
    struct Case {
        double side;
        std::optional<double> custom;
        double width, diameter;
    };
    const std::vector<Case> cases{
        {60, std::nullopt, 2, 56}, {26, std::nullopt, 1, 23},   {27, std::nullopt, 2, 22},
        {40, 1.5, 1.5, 37},        {40, 0.1, double(0.1f), 38},
    };
    // For 26 points the diameter is 2 × (12 - 0.5) = 23. At 40 with a 1.5 line the inset height is
    // 38.5, its half is floored to 19, and 2 × (19 - 0.75) = 36.5 is rounded up to 37. With 0.1
    // about 37.9 becomes 38.
    for (const Case& c : cases) {
        auto arc = makeArc(c.side);
        // An empty width leaves the rule by height in force, which the first three cases rely on.
        arc->setCustomBorderWidth(c.custom);
        EXPECT_EQ(arc->lineWidth(), c.width) << c.side;
        EXPECT_EQ(arc->diametrImageBackground(), c.diameter) << c.side;
    }
}

TEST_F(BudgetArcViewTest, ApplyingTheThemeStoresThePalettesFills) {
    auto arc = makeArc(60);
    arc->applyTheme();
    setSuiteTheme(0);
    // Stored: the theme 3 fills stay after the suite moves on.
    EXPECT_EQ(arc->positiveFillColor(), positiveFill);
    EXPECT_EQ(arc->negativeFillColor(), negativeFill);
    // Awakening alone stores no fills, so this view asks the palette and gets the colour of theme
    // 0.
    auto fresh = makeArc(60);
    EXPECT_EQ(fresh->positiveFillColor(), testing::rgb255(39, 213, 235, double(0.15f)));
}

}  // namespace
}  // namespace orv::today
