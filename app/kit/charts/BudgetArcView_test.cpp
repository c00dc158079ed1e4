/*
 * Checks the arc view at three levels: the stroke list it computes, the redraw flag its setters
 * raise, and the pixels of a rendered image. Most cases read strokes() directly, so geometry and
 * colours are compared without drawing. The fixture installs a known set of theme colours first,
 * and the expected colours come from that same set. The ring() helper also runs awakeFromNib,
 * which turns on the ring and the clockwise direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/kit/charts/BudgetArcView.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/shared/goals/BudgetArcViewModel.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

using testing::ChartColors;
using Stroke = BudgetArcView::Stroke;

// Repeats the view's own top angle, which sits in an unnamed namespace of the source file and
// cannot be reached from here.
constexpr double kRingTop = 3 * std::numbers::pi / 2;

class BudgetArcViewTest : public testing::UIKitTest {
protected:
    // Runs before the test body, so views made there find these colours in the theme.
    BudgetArcViewTest() { ChartColors::install(theme()); }

    std::shared_ptr<BudgetArcView> ring(double side) {
        auto view = ui::create<BudgetArcView>(fnd::Rect(0, 0, side, side));
        view->awakeFromNib();
        return view;
    }
};

// Each row sets the state through the setters and compares the whole stroke list: one disc, then
// one arc for a zero or full ring, or two arcs for a part. Below full the disc keeps the neutral
// fill even when the view is negative or disabled; from 1 upwards it takes the state's colour.
TEST_F(BudgetArcViewTest, TheDrawPassFollowsFractionStateAndDirection) {
    const cg::Color tint = ChartColors::tint();
    struct Case {
        const char* name;
        double procent;
        bool clockwise;
        bool negative;
        bool disabled;
        double shownProcent;
        // The ring after the disc: state colour arcs first.
        std::vector<std::pair<double, double>> arcs;
        // Runs parallel to arcs: the colour at an index belongs to the arc at the same index, so
        // both lists need the same length.
        std::vector<cg::Color> colors;
        cg::Color disc;
    };
    // 3π/2 + π/2 = 2π, the 3 o'clock position.
    const double quarterEnd = kRingTop + 2 * std::numbers::pi * 0.25;
    const std::vector<Case> cases = {
        {"negative stored as 0",
         -0.3,
         true,
         false,
         false,
         0,
         {{0, 2 * std::numbers::pi}},
         {ChartColors::line()},
         ChartColors::fill()},
        {"zero",
         0,
         true,
         false,
         false,
         0,
         {{0, 2 * std::numbers::pi}},
         {ChartColors::line()},
         ChartColors::fill()},
        {"a quarter clockwise",
         0.25,
         true,
         false,
         false,
         0.25,
         {{kRingTop, quarterEnd}, {quarterEnd, kRingTop}},
         {ChartColors::positive(), ChartColors::line()},
         ChartColors::fill()},
        {"a quarter counter-clockwise",
         0.25,
         false,
         false,
         false,
         0.25,
         {{kRingTop, quarterEnd}, {quarterEnd, kRingTop}},
         {ChartColors::positive(), ChartColors::line()},
         ChartColors::fill()},
        {"full",
         1,
         true,
         false,
         false,
         1,
         {{0, 2 * std::numbers::pi}},
         {ChartColors::positive()},
         ChartColors::positive().colorWithAlphaComponent(0.15)},
        {"over full and negative",
         1.2,
         true,
         true,
         false,
         1.2,
         {{0, 2 * std::numbers::pi}},
         {ChartColors::negative()},
         ChartColors::negative().colorWithAlphaComponent(0.15)},
        {"disabled wins over negative",
         1,
         true,
         true,
         true,
         1,
         {{0, 2 * std::numbers::pi}},
         {tint},
         tint.colorWithAlphaComponent(static_cast<double>(0.15f))},
        {"disabled part",
         0.5,
         true,
         true,
         true,
         0.5,
         {{kRingTop, kRingTop + std::numbers::pi}, {kRingTop + std::numbers::pi, kRingTop}},
         {tint, ChartColors::line()},
         ChartColors::fill()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row keeps flags of one case out of the next.
        auto view = ring(40);
        view->setClockwiseFill(c.clockwise);
        view->setIsNegativeColor(c.negative);
        view->setIsDisabledColor(c.disabled);
        view->setFillBackground(true);
        view->setProcent(c.procent);
        EXPECT_DOUBLE_EQ(view->procent(), c.shownProcent);
        const auto strokes = view->strokes();
        // The extra one is the disc. This has to stop the test on a mismatch, because the loop
        // below indexes the strokes by the expected count.
        ASSERT_EQ(strokes.size(), c.arcs.size() + 1);
        EXPECT_EQ(strokes[0].kind, Stroke::Kind::Disc);
        EXPECT_EQ(strokes[0].color, c.disc);
        // 40 points: width 3, arc rect 37 high, radius 18, disc radius 16.5.
        EXPECT_DOUBLE_EQ(strokes[0].radius, 16.5);
        for (size_t i = 0; i < c.arcs.size(); ++i) {
            const Stroke& arc = strokes[i + 1];
            EXPECT_EQ(arc.kind, Stroke::Kind::Arc);
            // The angles are sums of rounded multiples of π, so they are compared with a small
            // tolerance rather than exactly.
            EXPECT_NEAR(arc.startAngle, c.arcs[i].first, 1e-12);
            EXPECT_NEAR(arc.endAngle, c.arcs[i].second, 1e-12);
            EXPECT_EQ(arc.clockwise, c.clockwise);
            EXPECT_EQ(arc.color, c.colors[i]);
            EXPECT_DOUBLE_EQ(arc.radius, 18);
            EXPECT_DOUBLE_EQ(arc.width, 3);
            // The inset is equal on all sides, so the centre stays that of the view: 1.5 + 37 / 2
            // = 20.
            EXPECT_EQ(arc.center, (fnd::Point{20, 20}));
        }
    }
}

// Heights 21 and 22 lie on either side of the step from width 1 to width 3, which is why the disc
// shrinks from 19 to 15 while the view grows. The last two rows set a custom width, which
// overrides the choice by height.
TEST_F(BudgetArcViewTest, WidthsAndDiscDiameterBySize) {
    struct Case {
        double height;
        std::optional<double> custom;
        double width;
        double diameter;
    };
    // The diameter is ceil(2 (floor(h / 2) - w / 2)) over the arc rect's height h.
    const std::vector<Case> cases = {
        {21, std::nullopt, 1, 19},  // h 20: 2 (10 - 0.5)
        {22, std::nullopt, 3, 15},  // h 19: 2 (9 - 1.5)
        {60, 2.0, 2, 56},           // h 58: 2 (29 - 1)
        {25, 2.5, 2.5, 20},         // h 22.5: ceil(2 (11 - 1.25)) = ceil(19.5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Created without awakeFromNib, since the measures depend only on the bounds and the
        // custom width, not on the ring flags.
        auto view = ui::create<BudgetArcView>(fnd::Rect(0, 0, c.height, c.height));
        view->setCustomBorderWidth(c.custom);
        EXPECT_DOUBLE_EQ(view->lineWidth(), c.width);
        // Half the width goes from each side, so the rect loses one full width: 25 - 2.5 = 22.5,
        // starting at 1.25.
        const double h = c.height - c.width;
        EXPECT_EQ(view->arcRect(), fnd::Rect(c.width / 2, c.width / 2, h, h));
        EXPECT_DOUBLE_EQ(view->diametrImageBackground(), c.diameter);
    }
}

TEST_F(BudgetArcViewTest, OnlyProcentAndFillBackgroundAskForARedraw) {
    auto view = ring(30);
    // Rendering clears the redraw flag. A failed assertion in here leaves only the lambda, not the
    // test that called it.
    const auto drawn = [&] {
        auto image = ui::Renderer::imageOfView(*view, 1, true);
        ASSERT_NE(image, nullptr);
    };
    drawn();
    // Without a cleared flag at this point, the checks after the setters would prove nothing.
    ASSERT_FALSE(view->layer()->needsDisplay());
    view->setIsNegativeColor(true);
    view->setIsDisabledColor(true);
    view->setFillBorder(false);
    view->setClockwiseFill(false);
    view->setCustomBorderWidth(5.0);
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setFillBackground(true);
    EXPECT_TRUE(view->layer()->needsDisplay());
    // Clears the flag raised by setFillBackground, so that the next check can only be met by
    // setProcent.
    drawn();
    view->setProcent(0.5);
    EXPECT_TRUE(view->layer()->needsDisplay());
}

TEST_F(BudgetArcViewTest, ModelCopyAndThemeColours) {
    BudgetArcViewModel model(/*isNegativeColor=*/true, /*isDisabledColor=*/true, 0.7f,
                             /*fillBackground=*/true, /*fillBorder=*/false,
                             /*clockwiseFill=*/false);
    model.setCustomBorderWidth(4.0);
    auto view = ring(30);
    view->configureWithViewModel(model);
    EXPECT_TRUE(view->isNegativeColor());
    EXPECT_TRUE(view->isDisabledColor());
    // The model holds a float, and 0.7f widened to double is not the double 0.7, so the expected
    // value is widened in the same way.
    EXPECT_DOUBLE_EQ(view->procent(), static_cast<double>(0.7f));
    EXPECT_TRUE(view->fillBackground());
    EXPECT_FALSE(view->fillBorder());
    EXPECT_EQ(view->customBorderWidth(), std::optional<double>(4.0));
    EXPECT_FALSE(view->clockwiseFill());

    // A copy takes five properties; the disabled flag, the width and the colours stay.
    view->setPositiveFillColor(cg::Color(0, 0, 1));
    // The size and the custom width differ from the source's 30 and 4.0, so the checks below can
    // tell a copied value from one left alone.
    auto copy = ring(50);
    copy->setCustomBorderWidth(1.0);
    copy->copyMainPropertyFrom(*view);
    EXPECT_TRUE(copy->isNegativeColor());
    EXPECT_DOUBLE_EQ(copy->procent(), view->procent());
    EXPECT_FALSE(copy->fillBorder());
    EXPECT_TRUE(copy->fillBackground());
    EXPECT_FALSE(copy->clockwiseFill());
    EXPECT_FALSE(copy->isDisabledColor());
    EXPECT_EQ(copy->customBorderWidth(), std::optional<double>(1.0));
    // The source's blue was not taken over, so the copy still gives the theme's colour.
    EXPECT_EQ(copy->positiveFillColor(), ChartColors::positive().colorWithAlphaComponent(0.15));
    EXPECT_EQ(copy->frame(), view->frame());

    // The theme's fill colours replace stored ones on a theme change.
    view->applyTheme();
    EXPECT_EQ(view->positiveFillColor(), ChartColors::positive().colorWithAlphaComponent(0.15));
}

TEST_F(BudgetArcViewTest, AQuarterIsDrawnFromTwelveToThreeOClock) {
    auto view = ring(60);
    // Replaces the clear background set by awakeFromNib with an opaque one.
    view->setBackgroundColor(cg::Color::white());
    view->setProcent(0.25);
    auto image = ui::Renderer::imageOfView(*view, 1, false);
    ASSERT_NE(image, nullptr);
    // On the ring (radius 28 around 30, 30): 45 degrees past the top is coloured, the bottom
    // and the left are neutral.
    const double r = 28;
    // The cast drops the fraction, moving the sample by less than one pixel on each axis. The ring
    // covers radii 26.5 to 29.5, so the three pixels read below still have their centres inside
    // it.
    const auto at = [&](double angle) {
        return image->pixelAt(static_cast<int>(30 + r * std::cos(angle)),
                              static_cast<int>(30 + r * std::sin(angle)));
    };
    // Allows a difference of about 20 of 255 levels in each channel, and leaves alpha out of the
    // comparison.
    const auto close = [](const cg::Pixel& a, const cg::Color& b) {
        return std::fabs(a.red / 255.0 - b.red()) < 0.08 &&
               std::fabs(a.green / 255.0 - b.green()) < 0.08 &&
               std::fabs(a.blue / 255.0 - b.blue()) < 0.08;
    };
    // The sample is the middle of the coloured quarter, and the two neutral ones are also well
    // away from the joins at 12 and 3 o'clock, where both colours meet.
    EXPECT_TRUE(close(at(kRingTop + std::numbers::pi / 4), ChartColors::positive()));
    EXPECT_TRUE(close(at(std::numbers::pi / 2), ChartColors::line()));
    EXPECT_TRUE(close(at(std::numbers::pi), ChartColors::line()));
}

}  // namespace
}  // namespace orv
