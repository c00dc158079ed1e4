/*
 * Checks a category tile built from its registered layout, together with the ring behind its icon.
 * The first test drives the drop-target look through layout attributes, as a drag would, then
 * clears it by a direct call. The second dirties a tile and expects reuse to bring the defaults
 * back. The third treats the ring as a thin interface over a chart arc, so it sets values on one
 * side and reads them on the other. The animation log and the ring factory are shared between
 * tests and need clearing or restoring.
 */
#include "app/features/budget/grid/CategoryCollectionViewCell.h"

#include <gtest/gtest.h>

#include "app/kit/charts/BudgetArcView.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class CategoryCellTest : public testing::UIKitTest {
protected:
    // GoogleTest builds a new fixture for each test, so no tile state carries over. The lookup can
    // yield null, which is why the tests that use the tile assert it first.
    std::shared_ptr<CategoryCollectionViewCell> cell =
        ui::Layouts::firstOfClass<CategoryCollectionViewCell>("CategoryCollectionViewCell");
};

TEST_F(CategoryCellTest, TheDropTargetLookGrowsTheTileAndHidesAllButTheRing) {
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ(cell->defaultImageSize(), 30);
    // The log is shared, so entries left by building the tile or by earlier tests would otherwise
    // be taken for this animation.
    ui::AnimationLog::shared().clear();
    auto attributes = ui::CollectionViewLayoutAttributes::forCell({0, 0}, {0, 0, 90, 110});
    // The flag travels on the draggable extension of the attributes; applying them has to turn it
    // into an animated change.
    CollectionViewDraggableLayoutAttributes::ensure(attributes).setDropTarget(true);
    cell->applyLayoutAttributes(attributes);
    EXPECT_TRUE(cell->isDropTarget());
    EXPECT_EQ(cell->transform(), cg::AffineTransform::makeScale(1.2, 1.2));
    EXPECT_EQ(cell->iconImageView()->alpha(), 0);
    EXPECT_EQ(cell->label()->alpha(), 0);
    EXPECT_EQ(cell->deleteButton()->alpha(), 0);
    EXPECT_EQ(cell->imageBackgroundView()->alpha(), 1);
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.2);
    EXPECT_TRUE(ui::AnimationLog::shared().last().options &
                ui::AnimationOption::BeginFromCurrentState);
    // Cleared without animation: at once.
    ui::AnimationLog::shared().clear();
    cell->setIsDropTarget(false, false);
    EXPECT_TRUE(ui::AnimationLog::shared().empty());
    EXPECT_EQ(cell->transform(), cg::AffineTransform::identity());
    EXPECT_EQ(cell->iconImageView()->alpha(), 1);
    EXPECT_EQ(cell->label()->alpha(), 1);
    EXPECT_EQ(cell->deleteButton()->alpha(), 1);
}

TEST_F(CategoryCellTest, ReuseResetsTheTileToItsDefaults) {
    ASSERT_TRUE(cell);
    cell->label()->setText("Garden");
    auto ring = cell->imageBackgroundView();
    // Each value set here differs from the default expected below, so a property that the reset
    // skipped would show up.
    ring->setIsNegativeColor(true);
    ring->setFillBackground(true);
    ring->setFillBorder(true);
    ring->setProcent(0.7);
    ring->setPositiveFillColor(cg::Color(1, 0, 0));
    cell->iconImageView()->setImage(cg::Image::imageNamed("455"));
    cell->setHasDeleteButton(true);
    cell->prepareForReuse();
    EXPECT_EQ(cell->label()->text(), "");
    EXPECT_EQ(cell->label()->font(), UIFontOrvane::categoryCellFont());
    EXPECT_FALSE(cell->iconImageView()->image());
    EXPECT_FALSE(ring->isNegativeColor());
    EXPECT_FALSE(ring->fillBackground());
    EXPECT_FALSE(ring->fillBorder());
    EXPECT_EQ(ring->procent(), 0);
    EXPECT_FALSE(ring->positiveFillColor());
    EXPECT_FALSE(cell->hasDeleteButton());
}

// The tiles' ring is the chart views' arc, set up as a laid-out one; the interface hands its
// flags and colours through and keeps an unset colour as "the theme's".
TEST_F(CategoryCellTest, TheRingIsTheChartArcBehindTheTilesInterface) {
    auto ring = BudgetArcRing::make(fnd::Rect(0, 0, 60, 60));
    auto chart = std::dynamic_pointer_cast<BudgetArcChartRing>(ring);
    ASSERT_TRUE(chart);
    const auto& arc = chart->arcView();
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->frame(), fnd::Rect(0, 0, 60, 60));
    EXPECT_TRUE(arc->fillBorder());
    EXPECT_TRUE(arc->clockwiseFill());

    // Progress is limited at the bottom only: -0.5 becomes 0, while 1.4 stays 1.4 so that an
    // exceeded budget can still be told from a full one.
    ring->setProcent(-0.5);
    EXPECT_EQ(ring->procent(), 0);
    ring->setProcent(1.4);
    EXPECT_EQ(arc->procent(), 1.4);
    ring->setIsNegativeColor(true);
    ring->setIsDisabledColor(true);
    ring->setFillBackground(true);
    // The border starts switched on, so turning it off is what proves that the flag reaches the
    // arc.
    ring->setFillBorder(false);
    EXPECT_TRUE(arc->isNegativeColor());
    EXPECT_TRUE(arc->isDisabledColor());
    EXPECT_TRUE(arc->fillBackground());
    EXPECT_FALSE(arc->fillBorder());
    const cg::Color red(1, 0, 0);
    ring->setNegativeFillColor(red);
    EXPECT_EQ(ring->negativeFillColor(), red);
    EXPECT_EQ(arc->negativeFillColor(), red);
    ring->setNegativeFillColor(std::nullopt);
    EXPECT_FALSE(ring->negativeFillColor());

    // ceil(2 × (floor(h / 2) − w / 2)) with h the ring's bounds inset by half the line width:
    // 60 high, width 3: 2 × (28 − 1.5) = 53; 21 high, width 1: 2 × (10 − 0.5) = 19;
    // 45 high: 2 × (21 − 1.5) = 39.
    EXPECT_EQ(ring->diametrImageBackground(), 53);
    EXPECT_EQ(BudgetArcRing::make(fnd::Rect(0, 0, 21, 21))->diametrImageBackground(), 19);
    EXPECT_EQ(BudgetArcRing::make(fnd::Rect(0, 0, 45, 45))->diametrImageBackground(), 39);

    // A copy takes the frame, flags, colours and progress.
    ring->setPositiveFillColor(red);
    // The copy starts without a frame, so its inner diameter of 53 below can only come from the
    // copied one.
    auto copy = BudgetArcRing::make();
    copy->copyMainPropertyFrom(*ring);
    EXPECT_EQ(copy->frame(), ring->frame());
    EXPECT_EQ(copy->procent(), 1.4);
    EXPECT_TRUE(copy->isNegativeColor());
    EXPECT_TRUE(copy->isDisabledColor());
    EXPECT_TRUE(copy->fillBackground());
    EXPECT_FALSE(copy->fillBorder());
    EXPECT_EQ(copy->positiveFillColor(), red);
    EXPECT_EQ(copy->diametrImageBackground(), 53);

    // A factory takes over while set.
    int made = 0;
    BudgetArcRing::setFactory([&made](const fnd::Rect& frame) -> std::shared_ptr<BudgetArcRing> {
        ++made;
        return ui::create<BudgetArcChartRing>(frame);
    });
    BudgetArcRing::make();
    // The factory captures a local counter by reference, so it must be removed before this test
    // returns. The ring made afterwards leaves the count at 1.
    BudgetArcRing::setFactory(nullptr);
    BudgetArcRing::make();
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace orv
