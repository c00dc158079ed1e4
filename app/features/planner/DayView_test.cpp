/*
 * Checks the date tile's texts, frames and rendered picture for fixed dates in March 2025, with
 * Berlin time and US English. The fixture sets up the date and screen environments, and its helper
 * returns a tile that is already laid out, so tests can read frames at once. Gaps and insets are
 * written here as plain numbers rather than taken from the view's constants, so changing a
 * constant there makes a test fail. A derived fixture repeats the setup on a tablet, where the
 * number's width is reserved.
 */
#include "app/features/planner/DayView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;

class DayViewTest : public ::testing::Test {
protected:
    // The device is a parameter so that a derived fixture can choose another; the date and screen
    // environments get the same moment.
    explicit DayViewTest(ui::Environment device = ui::Environment::phone())
        : dates_("Europe/Berlin", "en_US", berlin(2025, 3, 10, 10)),
          screen_(device, berlin(2025, 3, 10, 10)) {}

    // The direction, insets and date are all set before the layout call, because the layout reads
    // each of them.
    std::shared_ptr<DayView> tile(fnd::Date date, bool rightToLeft = false) {
        auto view = ui::create<DayView>(fnd::Rect(0, 0, 375, 90));
        if (rightToLeft) {
            view->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceRightToLeft);
        }
        // Leaves content from x 16 to 359 and the full height of 90.
        view->setContentEdgeInsets({0, 16, 0, 16});
        view->setDate(date);
        view->layoutIfNeeded();
        return view;
    }
    // Works out the baseline apart from the view's own helper and adds the frame's y, so labels
    // can be compared in the tile's coordinates. With y 10, height 82, line height 80 and ascender
    // 65 it is 10 + 1 + 65 = 76.
    static double baseline(const ui::Label& label) {
        const auto metrics = fnd::TextMeasurer::shared()->metricsForFont(label.font());
        return label.frame().origin.y + (label.frame().size.height - metrics.lineHeight) / 2 +
               metrics.ascender;
    }
    static double maxX(const fnd::Rect& r) { return r.origin.x + r.size.width; }

    // Declared first, so it is constructed before the screen environment and destroyed after it.
    fnd::testing::DateEnvironment dates_;
    testing::RowsScreenEnvironment screen_;
};

// The day number at the leading edge with the month and the weekday after it, and the
// separator between; mirrored in a right-to-left layout.
TEST_F(DayViewTest, TextsAndLayoutInBothDirections) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        auto view = tile(berlin(2025, 3, 10), rtl);
        auto day = view->dayLabel();
        auto month = view->monthLabel();
        auto weekday = view->weekdayLabel();
        auto separator = view->separatorView();
        EXPECT_EQ(day->text(), "10");
        EXPECT_EQ(month->text(), "March 2025");
        EXPECT_EQ(weekday->text(), "Monday");
        EXPECT_FALSE(month->isHidden() || weekday->isHidden() || separator->isHidden());
        const fnd::Rect d = day->frame();
        if (!rtl) {
            EXPECT_DOUBLE_EQ(d.origin.x, 16);
            EXPECT_DOUBLE_EQ(month->frame().origin.x, maxX(d) + 12);
            EXPECT_DOUBLE_EQ(weekday->frame().origin.x, maxX(d) + 12);
            EXPECT_DOUBLE_EQ(separator->frame().origin.x, maxX(d) + 4);
        } else {
            EXPECT_DOUBLE_EQ(maxX(d), 375 - 16);
            // Mirrored, the right edges are compared, since the month and weekday differ in width
            // and so in x.
            EXPECT_DOUBLE_EQ(maxX(month->frame()), d.origin.x - 12);
            EXPECT_DOUBLE_EQ(maxX(weekday->frame()), d.origin.x - 12);
            EXPECT_DOUBLE_EQ(maxX(separator->frame()), d.origin.x - 4);
        }
        // Centred in the content area (rounded up to the pixel grid).
        EXPECT_NEAR(d.origin.y + d.size.height / 2, 45, 1.0 / 3 + 1e-9);
        // The month line sits one point above the number's baseline, the weekday above it.
        EXPECT_NEAR(baseline(*month), baseline(*day) - 1, 1.0 / 3 + 1e-9);
        EXPECT_LT(baseline(*weekday), baseline(*month));
        // Rounding to the pixel grid moves a line by less than one pixel, a third of a point at
        // scale 3; the 1e-9 allows for floating-point error.
        EXPECT_NEAR(baseline(*weekday),
                    baseline(*day) - DayView::xHeightOfFont(day->font()) + 6, 1.0 / 3 + 1e-9);
        EXPECT_DOUBLE_EQ(separator->frame().size.width, 1);
        EXPECT_DOUBLE_EQ(separator->frame().origin.y, d.origin.y + 18);
        // 36 is the inset of 18 at both ends. This holds while the number is at least 36 tall, as
        // the view stops at zero below that.
        EXPECT_DOUBLE_EQ(separator->frame().size.height, d.size.height - 36);
    }
}

// Month style: the month and year in one label; the side lines and separator hidden.
TEST_F(DayViewTest, MonthStyleShowsTheMonthAndYearAlone) {
    // The tile has already been laid out in day style, so this covers switching a live tile; the
    // second layout call has work to do because setStyle marks the layout stale.
    auto view = tile(berlin(2025, 3, 10));
    view->setStyle(1);
    view->layoutIfNeeded();
    // Stops the test here if there is no attributed text, since the next line dereferences it.
    ASSERT_TRUE(view->dayLabel()->attributedText());
    EXPECT_EQ(view->dayLabel()->attributedText()->string(), "March 2025");
    EXPECT_TRUE(view->monthLabel()->isHidden());
    EXPECT_TRUE(view->weekdayLabel()->isHidden());
    EXPECT_TRUE(view->separatorView()->isHidden());
    // Its bottom two points above the content area's bottom.
    EXPECT_DOUBLE_EQ(view->dayLabel()->frame().origin.y + view->dayLabel()->frame().size.height, 88);
}

TEST_F(DayViewTest, GoldenTileOfTheTenthOfMarch) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 90));
    // A solid background keeps the picture from depending on what lies behind the tile.
    window->setBackgroundColor(cg::Color::white());
    window->makeKeyAndVisible();
    auto view = tile(berlin(2025, 3, 10));
    window->addSubview(view);
    window->layoutIfNeeded();
    // Lets queued work finish before the picture is taken.
    ui::testing::runUntilIdle();
    // At scale 3 the 375 by 90 window becomes 1125 by 270 pixels, so the stored picture must have
    // that size.
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/planner/testing/goldens/DayTile.png")));
}

// Runs the same setup with a tablet environment, which makes the layout measure "99" in place of
// the real number.
class PadDayViewTest : public DayViewTest {
protected:
    PadDayViewTest() : DayViewTest(ui::Environment::pad()) {}
};

// On a tablet the number keeps the width of "99": the 1st and the 31st put the side lines at
// one x.
TEST_F(PadDayViewTest, FirstAndThirtyFirstPutTheSideLinesAtOneX) {
    auto first = tile(berlin(2025, 3, 1));
    auto last = tile(berlin(2025, 3, 31));
    // Also shows that the "99" used for measuring has been replaced by the real text.
    EXPECT_EQ(first->dayLabel()->text(), "1");
    // Both should be 16 plus the width of "99" plus 12. Measured by its own text, "1" would be
    // narrower than "31" and the two would differ.
    EXPECT_DOUBLE_EQ(first->monthLabel()->frame().origin.x, last->monthLabel()->frame().origin.x);
    EXPECT_DOUBLE_EQ(first->weekdayLabel()->frame().origin.x, last->weekdayLabel()->frame().origin.x);
}

}  // namespace
}  // namespace orv
