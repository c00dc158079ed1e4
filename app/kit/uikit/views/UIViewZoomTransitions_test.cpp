#include "app/kit/uikit/views/UIViewZoomTransitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

void expectNear(const cg::AffineTransform& actual, const cg::AffineTransform& expected) {
    EXPECT_NEAR(actual.a, expected.a, 1e-9) << actual.toString();
    EXPECT_NEAR(actual.b, expected.b, 1e-9) << actual.toString();
    EXPECT_NEAR(actual.c, expected.c, 1e-9) << actual.toString();
    EXPECT_NEAR(actual.d, expected.d, 1e-9) << actual.toString();
    EXPECT_NEAR(actual.tx, expected.tx, 1e-9) << actual.toString();
    EXPECT_NEAR(actual.ty, expected.ty, 1e-9) << actual.toString();
}

cg::AffineTransform scaleAndMove(double s, double tx, double ty) {
    return {s, 0, 0, s, tx, ty};
}

TEST(UIViewZoomTransformsTest, ZoomingInEnlargesTheRectangleToFillTheView) {
    const fnd::Rect bounds(0, 0, 200, 100);
    // The rectangle's own size: nothing moves, the from snapshot only fades.
    auto same = UIViewZoomTransitions::zoomInTransforms(bounds, bounds, bounds);
    expectNear(same.fromEnd, cg::AffineTransform::identity());
    expectNear(same.toStart, cg::AffineTransform::identity());

    // A quarter in the top left: d = (100, 50) − (50, 25) = (50, 25);
    // s1 = max(200/100, 100/50) = 2, s2 = min(100/200, 50/100) = 0.5.
    const fnd::Rect zoom(0, 0, 100, 50);
    auto t = UIViewZoomTransitions::zoomInTransforms(bounds, bounds, zoom);
    // Translate, then scale: (p + d) × 2.
    expectNear(t.fromEnd, scaleAndMove(2, 100, 50));
    // Scale, then translate by −d: p × 0.5 − d.
    expectNear(t.toStart, scaleAndMove(0.5, -50, -25));
    // The zoom rectangle's centre (relative to the view's centre) lands in
    // the middle; the to view starts as small as the rectangle, over it.
    EXPECT_EQ(t.fromEnd.apply(fnd::Point{-50, -25}), (fnd::Point{0, 0}));
    EXPECT_EQ(t.toStart.apply(fnd::Point{100, 50}), (fnd::Point{0, 0}));
}

TEST(UIViewZoomTransformsTest, ZoomingOutComposesInTheOppositeOrders) {
    const fnd::Rect bounds(0, 0, 200, 100);
    const fnd::Rect zoom(100, 50, 100, 50);  // the bottom-right quarter
    // d = (150, 75) − (100, 50) = (50, 25); s1 = 0.5, s2 = 2.
    auto t = UIViewZoomTransitions::zoomOutTransforms(bounds, bounds, zoom);
    // Scale, then translate: p × 0.5 + d.
    expectNear(t.fromEnd, scaleAndMove(0.5, 50, 25));
    // Translate by −d, then scale: (p − d) × 2.
    expectNear(t.toStart, scaleAndMove(2, -100, -50));
}

TEST(UIViewZoomTransformsTest, UnevenRectanglesTakeTheLargerOrSmallerRatio) {
    const fnd::Rect from(0, 0, 200, 100);
    const fnd::Rect to(0, 0, 100, 100);
    const fnd::Rect zoom(0, 0, 50, 40);
    auto in = UIViewZoomTransitions::zoomInTransforms(from, to, zoom);
    EXPECT_DOUBLE_EQ(in.fromEnd.a, 4);    // max(200/50, 100/40)
    EXPECT_DOUBLE_EQ(in.toStart.a, 0.4);  // min(50/100, 40/100)
    auto out = UIViewZoomTransitions::zoomOutTransforms(from, to, zoom);
    EXPECT_DOUBLE_EQ(out.fromEnd.a, 0.25);  // min(50/200, 40/100)
    EXPECT_DOUBLE_EQ(out.toStart.a, 2.5);   // max(100/40, 100/50)
}

class UIViewZoomTransitionsTest : public testing::UIKitTest {
protected:
    UIViewZoomTransitionsTest() {
        container = ui::create<ui::View>(fnd::Rect(0, 0, 200, 100));
        from = ui::create<ui::View>(fnd::Rect(0, 0, 200, 100));
        to = ui::create<ui::View>(fnd::Rect(0, 0, 200, 100));
        from->setBackgroundColor(cg::Color(1, 0, 0));
        to->setBackgroundColor(cg::Color(0, 0, 1));
    }
    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::View> from;
    std::shared_ptr<ui::View> to;
};

TEST_F(UIViewZoomTransitionsTest, ZoomingOutAnimatesSnapshotsAndThenReplacesTheFromView) {
    container->addSubview(from);
    std::optional<bool> finished;
    UIViewZoomTransitions::zoomOutTransitionFromView(from, to, fnd::Rect(100, 50, 100, 50), 0.4,
                                                     ui::AnimationOption::CurveEaseIn,
                                                     [&](bool done) { finished = done; });

    // While it runs: the to view below the from view, both hidden, and the
    // two snapshots above them (the to snapshot on top) at their end values.
    ASSERT_EQ(container->subviews().size(), 4u);
    EXPECT_EQ(container->subviews()[0], to);
    EXPECT_EQ(container->subviews()[1], from);
    EXPECT_TRUE(from->isHidden());
    EXPECT_TRUE(to->isHidden());
    auto fromSnapshot = std::dynamic_pointer_cast<ui::ImageView>(container->subviews()[2]);
    auto toSnapshot = std::dynamic_pointer_cast<ui::ImageView>(container->subviews()[3]);
    ASSERT_TRUE(fromSnapshot && toSnapshot);
    EXPECT_EQ(fromSnapshot->frame().size, fnd::Size(100, 50));  // scaled by 0.5
    EXPECT_EQ(fromSnapshot->alpha(), 0);
    EXPECT_EQ(toSnapshot->transform(), cg::AffineTransform::identity());
    EXPECT_EQ(toSnapshot->alpha(), 1);
    EXPECT_EQ(toSnapshot->image()->pixelAt(0, 0), (cg::Pixel{0, 0, 255, 255}));

    const auto& record = ui::AnimationLog::shared().last();
    EXPECT_EQ(record.duration, 0.4);
    EXPECT_EQ(record.delay, 0);
    EXPECT_EQ(record.options, ui::AnimationOption::CurveEaseIn);

    EXPECT_FALSE(finished.has_value());
    ui::testing::runUntilIdle();
    EXPECT_EQ(finished, true);
    EXPECT_EQ(container->subviews(), (std::vector<std::shared_ptr<ui::View>>{to}));
    EXPECT_FALSE(to->isHidden());
    EXPECT_FALSE(from->isHidden());
    EXPECT_EQ(from->superview(), nullptr);
}

TEST_F(UIViewZoomTransitionsTest, ZoomingInLeavesTheToViewInItsPlace) {
    container->addSubview(to);
    container->addSubview(from);
    UIViewZoomTransitions::zoomInTransitionFromView(from, to, fnd::Rect(0, 0, 200, 100), 0.3, 0,
                                                    nullptr);
    ASSERT_EQ(container->subviews().size(), 4u);
    EXPECT_EQ(container->subviews()[2]->transform(), cg::AffineTransform::identity());
    ui::testing::runUntilIdle();
    EXPECT_EQ(container->subviews(), (std::vector<std::shared_ptr<ui::View>>{to}));
    EXPECT_FALSE(to->isHidden());
}

}  // namespace
}  // namespace orv
