#include <gtest/gtest.h>

#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// The show-type bar: scroll scripts drive the grid's scroll-view answers as a
// drag would, and read the bar's alpha, the inset and the offset.
class BudgetHeaderBarTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        grid = BudgetCollectionView::make(fnd::Rect(0, 0, 375, 600), true);
        window->addSubview(grid);
        grid->createHeaderSegmentControllView();
        grid->layoutIfNeeded();
        ui::AnimationLog::shared().clear();
    }

    double alpha() const { return grid->headerCollectionView()->alpha(); }

    // A drag from `from` to `to`, released with `velocity`, decelerating or not.
    void drag(double from, double to, double velocity, bool decelerate) {
        grid->setContentOffset(fnd::Point(0, from));
        grid->scrollViewWillBeginDragging(*grid);
        grid->setContentOffset(fnd::Point(0, to));
        fnd::Point target(0, to);
        grid->scrollViewWillEndDragging(*grid, fnd::Point(0, velocity), target);
        grid->scrollViewDidEndDragging(*grid, decelerate);
        ui::testing::runUntilIdle();
    }

    void decelerateTo(double y) {
        grid->setContentOffset(fnd::Point(0, y));
        grid->scrollViewDidEndDecelerating(*grid);
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    std::shared_ptr<BudgetCollectionView> grid;

private:
    testing::ScopedModelEnvironment model_;
};

TEST_F(BudgetHeaderBarTest, TheBarSitsAboveTheFirstRow) {
    auto bar = grid->headerCollectionView();
    EXPECT_EQ(bar->frame(), fnd::Rect(0, -50, 375, 50));
    EXPECT_EQ(alpha(), 0);
    auto control = grid->budgetShowTypeSegmentControl();
    ASSERT_EQ(control->numberOfSegments(), 3U);
    const fnd::Rect f = control->frame();
    EXPECT_LE(f.size.width, 375 - 30);
    EXPECT_NEAR(f.origin.x, (375 - f.size.width) / 2, 0.5);
    EXPECT_EQ(f.origin.y + f.size.height, 50);
    grid->setBudgetShowType(2);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
}

TEST_F(BudgetHeaderBarTest, APullOfMoreThanHalfTheBarKeepsItShown) {
    drag(0, -30, 0, true);
    // The drag from the top faded the bar in, in 0.2 s with the ease-out curve.
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().entries().front().duration,
                     static_cast<double>(0.2f));
    EXPECT_EQ(
        ui::AnimationLog::shared().entries().front().options & ui::AnimationOption::CurveEaseOut,
        ui::AnimationOption::CurveEaseOut);
    EXPECT_EQ(alpha(), 1);
    EXPECT_EQ(grid->scrollDirection, 4);
    EXPECT_EQ(grid->contentInset().top, 50);
    decelerateTo(-30);
    EXPECT_EQ(grid->contentOffset().y, -50);
    EXPECT_EQ(grid->endScrollingContentOffset.y, -50);
    EXPECT_EQ(alpha(), 1);
}

TEST_F(BudgetHeaderBarTest, AShortPullFallsBackWithTheBarHidden) {
    drag(0, -20, 0, true);
    EXPECT_EQ(grid->contentInset().top, 0);
    // The bounce brings the grid back to the top.
    decelerateTo(0);
    EXPECT_EQ(alpha(), 0);
}

TEST_F(BudgetHeaderBarTest, SnapsWithoutDeceleration) {
    drag(0, -30, 0, true);
    decelerateTo(-30);
    // Between −50 and 0 with an inset: snapped back to −50.
    drag(-50, -40, 0, false);
    EXPECT_EQ(grid->scrollDirection, 4);
    EXPECT_EQ(grid->contentOffset().y, -50);
    // Dragging up while still negative snaps to 0 and fades the bar out.
    drag(-50, -10, 0, false);
    EXPECT_EQ(grid->scrollDirection, 3);
    EXPECT_EQ(grid->contentOffset().y, 0);
    EXPECT_EQ(alpha(), 0);
}

TEST_F(BudgetHeaderBarTest, AnUpwardFlingFromTheTopStartsTheFadeOut) {
    drag(0, 5, 1.5, true);
    EXPECT_DOUBLE_EQ(alpha(), 0.01);
}

TEST_F(BudgetHeaderBarTest, NothingMovesInEditModeOrFromAScrolledGrid) {
    // A drag that starts away from the top does not show the bar.
    drag(100, 60, 0, true);
    EXPECT_EQ(alpha(), 0);
    grid->editingMode = true;
    drag(0, -30, 0, true);
    decelerateTo(-30);
    EXPECT_EQ(alpha(), 0);
    EXPECT_EQ(grid->contentInset().top, 0);
    EXPECT_EQ(grid->contentOffset().y, -30);
}

TEST_F(BudgetHeaderBarTest, HidingTheGridResetsAtOnce) {
    drag(0, -30, 0, true);
    decelerateTo(-30);
    ASSERT_EQ(alpha(), 1);
    ui::AnimationLog::shared().clear();
    grid->setHidden(true);
    EXPECT_TRUE(ui::AnimationLog::shared().empty());
    EXPECT_EQ(alpha(), 0);
    EXPECT_EQ(grid->contentInset().top, 0);
    EXPECT_EQ(grid->contentOffset().y, 0);
    EXPECT_EQ(grid->endScrollingContentOffset.y, 0);
    grid->setHidden(false);
    // Edit mode hides the bar with an animation.
    drag(0, -30, 0, true);
    decelerateTo(-30);
    grid->editingMode = true;
    grid->changeForSetMode(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(alpha(), 0);
    EXPECT_EQ(grid->contentInset().top, 0);
}

}  // namespace
}  // namespace orv
