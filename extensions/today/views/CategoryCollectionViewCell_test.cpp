/*
 * Checks the cell as its registered layout delivers it: the sizes after loading, the press and
 * release behaviour, and the state after reuse. Each test loads a fresh cell through the fixture.
 * The press tests read the shared animation log and move time forward by hand, so the log is
 * cleared before the press that is to be counted.
 */
#include "extensions/today/views/CategoryCollectionViewCell.h"

#include <gtest/gtest.h>

#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/WidgetFonts.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/testing/Pixels.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/testing/Driving.h"

namespace orv::today {
namespace {

class CategoryCellTest : public testing::TodayViewsTest {
protected:
    // A fatal assertion can't be used in a function that returns a value, so this only records the
    // failure; each test asserts the pointer again before using it.
    static std::shared_ptr<CategoryCollectionViewCell> loadCell() {
        auto cell = ui::Layouts::firstOfClass<CategoryCollectionViewCell>(
            CategoryCollectionViewCell::kClassName);
        EXPECT_TRUE(cell);
        return cell;
    }
};

TEST_F(CategoryCellTest, LoadingKeepsNinetyPercentOfThePictureAndRing) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->defaultImageSize(), 36);
    EXPECT_EQ(cell->imageBackgroundViewHeightConstraint()->constant(), 45);
    // The picture's own constraint is the grid's to set.
    EXPECT_EQ(cell->imageSizeConstraint()->constant(), 40);
    cell->layoutIfNeeded();
    cell->contentView()->layoutIfNeeded();
    // Only the height constraint was scaled; the width of 45 shows that the ring stays square
    // through its width-to-height constraint.
    EXPECT_EQ(cell->imageBackgroundView()->frame().size, fnd::Size(45, 45));
    // The ring the layout made was woken too: it draws its border.
    EXPECT_TRUE(cell->imageBackgroundView()->fillBorder());
}

TEST_F(CategoryCellTest, APressShrinksInASpringAndAReleaseRestoresThenLaysOutLater) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    ui::AnimationLog::shared().clear();
    cell->setHighlighted(true);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    const ui::AnimationRecord& press = ui::AnimationLog::shared().last();
    EXPECT_EQ(press.kind, "spring");
    EXPECT_EQ(press.duration, 0.2);
    EXPECT_EQ(press.delay, 0);
    EXPECT_EQ(press.dampingRatio, 1);
    EXPECT_EQ(press.initialVelocity, 0);
    EXPECT_EQ(cell->contentView()->transform(), cg::AffineTransform::makeScale(0.97, 0.97));
    EXPECT_TRUE(cell->isHighlighted());

    // Clears any pending layout first, so that a layout request seen later can only come from the
    // release.
    cell->layoutIfNeeded();
    ASSERT_FALSE(cell->needsLayout());
    cell->setHighlighted(false);
    EXPECT_TRUE(cell->contentView()->transform().isIdentity());
    // The count is still 1: the release restored the transform without logging an animation of its
    // own.
    EXPECT_EQ(ui::AnimationLog::shared().size(), 1u);
    // The delay is 0.01 seconds: 0.009 falls just short of it, and the further 0.002 makes 0.011,
    // just past it.
    ui::testing::advance(0.009);
    EXPECT_FALSE(cell->needsLayout());
    ui::testing::advance(0.002);
    EXPECT_TRUE(cell->needsLayout());
}

TEST_F(CategoryCellTest, ReleasingAnUnpressedCellSchedulesNoLayout) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    cell->setHighlighted(false);
    EXPECT_TRUE(cell->contentView()->transform().isIdentity());
    // Five times the relayout delay, so a layout scheduled by mistake would have shown up by now.
    ui::testing::advance(0.05);
    EXPECT_FALSE(cell->needsLayout());
}

TEST_F(CategoryCellTest, AReusedCellShowsNoPictureAndAnEmptyRing) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    // Four pixels fill the 2 × 2 image. The values set below differ from the defaults, so the
    // checks after reuse can't pass by accident.
    const std::vector<cg::Pixel> red(4, cg::testing::kRed);
    cell->iconImageView()->setImage(cg::Image::imageWithPixels(2, 2, red));
    cell->label()->setText("Groceries");
    cell->label()->setFont(fnd::Font::systemFontOfSize(30));
    auto ring = cell->imageBackgroundView();
    ring->setIsNegativeColor(true);
    ring->setFillBackground(true);
    ring->setProcent(0.7);
    ring->setPositiveFillColor(cg::Color(1, 0, 0, 1));
    ring->setNegativeFillColor(cg::Color(0, 1, 0, 1));

    cell->prepareForReuse();
    EXPECT_EQ(cell->iconImageView()->image(), nullptr);
    EXPECT_EQ(cell->label()->text(), "");
    EXPECT_EQ(cell->label()->font(), WidgetFonts::categoryCellFont());
    EXPECT_FALSE(ring->isNegativeColor());
    EXPECT_FALSE(ring->fillBackground());
    EXPECT_FALSE(ring->fillBorder());
    EXPECT_EQ(ring->procent(), 0);
    // No stored fills: the palette's.
    setSuiteTheme(3);
    // The alpha is a float widened to double, which is not equal to the double 0.15; an exact
    // comparison needs the same widening.
    EXPECT_EQ(ring->positiveFillColor(), testing::rgb255(83, 215, 95, double(0.15f)));
    EXPECT_EQ(ring->negativeFillColor(), testing::rgb255(255, 59, 46, double(0.15f)));
}

}  // namespace
}  // namespace orv::today
