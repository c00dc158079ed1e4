/*
 * Checks the round-corner views in two ways: by comparing their paths and layer properties with
 * expected values, and by rendering them and reading pixels. The plain view is tested for its
 * defaults, geometry, drawing and copying, and the clip view for its mask and stroke layer. A
 * golden image covers the dashed look as a whole.
 */
#include "app/kit/uikit/views/RoundCornerView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShapeLayer.h"

namespace orv {
namespace {

const cg::Color kFill(1, 0.9, 0.6);
const cg::Color kBorder(0.8, 0.2, 0);

class RoundCornerViewTest : public testing::UIKitTest {};

TEST_F(RoundCornerViewTest, StartsClearWithoutRadiusOrBorder) {
    auto view = ui::create<RoundCornerView>(fnd::Rect(0, 0, 40, 20));
    EXPECT_EQ(view->backgroundColor(), cg::Color::clear());
    EXPECT_EQ(view->fillColor(), cg::Color::clear());
    EXPECT_EQ(view->borderColor(), cg::Color::clear());
    EXPECT_EQ(view->cornerRadius(), 0);
    EXPECT_EQ(view->borderWidth(), 0);
    // With a border width of 0 the inset is 0 too, so the path fills the bounds.
    EXPECT_EQ(view->borderPath().bounds(), fnd::Rect(0, 0, 40, 20));
    EXPECT_EQ(view->borderPath().lineWidth(), 0);
}

TEST_F(RoundCornerViewTest, TheBorderPathLiesHalfTheWidthInside) {
    auto view = ui::create<RoundCornerView>(fnd::Rect(0, 0, 40, 20));
    view->setBorderWidth(4);
    // Half the width is 2, taken off each side: 40 - 4 = 36 and 20 - 4 = 16.
    EXPECT_EQ(view->borderPath().bounds(), fnd::Rect(2, 2, 36, 16));
    // A radius of 0 takes the plain rectangle branch, so the expected path is built with rect.
    EXPECT_EQ(view->borderPath(), [] {
        auto p = cg::Path::rect({2, 2, 36, 16});
        p.setLineWidth(4);
        return p;
    }());
    view->setCornerRadius(5);
    auto rounded = cg::Path::roundedRect({2, 2, 36, 16}, 5);
    rounded.setLineWidth(4);
    EXPECT_EQ(view->borderPath(), rounded);

    // A new size shows at the next layout.
    view->setFrame(fnd::Rect(0, 0, 60, 30));
    // Layout notices that the border rectangle differs from the one the path was built for, and 60
    // × 30 becomes 56 × 26.
    view->layoutIfNeeded();
    EXPECT_EQ(view->borderPath().bounds(), fnd::Rect(2, 2, 56, 26));
}

TEST_F(RoundCornerViewTest, DrawsTheFillInsideTheBorderAndTheBorderDashed) {
    auto view = ui::create<RoundCornerView>(fnd::Rect(0, 0, 40, 20));
    view->setFillColor(kFill);
    view->setBorderColor(kBorder);
    view->setBorderWidth(2);
    auto image = ui::Renderer::imageOfView(*view, 1);
    // Only the fill shows at the centre: 0.9 × 255 = 229.5 rounds to 230, and 0.6 × 255 = 153.
    EXPECT_EQ(image->pixelAt(20, 10), (cg::Pixel{255, 230, 153, 255}));
    // The border of width 2 covers the top two rows: 0.8 × 255 = 204 and 0.2 × 255 = 51.
    EXPECT_EQ(image->pixelAt(20, 0), (cg::Pixel{204, 51, 0, 255}));

    // Dashes of 6 with gaps of 3 along the top edge, from the corner.
    view->setBorderDashedStyle(true);
    image = ui::Renderer::imageOfView(*view, 1);
    // The path's corner is at x = 1, so the first dash runs from 1 to 7 and covers pixel 4.
    EXPECT_EQ(image->pixelAt(4, 0), (cg::Pixel{204, 51, 0, 255}));
    // Pixel 8 falls in the gap from 7 to 10. It is fully transparent because the fill begins at y
    // = 1, below this row.
    EXPECT_EQ(image->pixelAt(8, 0).alpha, 0);
}

TEST_F(RoundCornerViewTest, CopiesTheShapeFromAnotherRoundCornerView) {
    auto source = ui::create<RoundCornerView>(fnd::Rect(5, 6, 70, 30));
    source->setCornerRadius(8);
    source->setBorderWidth(3);
    source->setBorderColor(kBorder);
    source->setFillColor(kFill);
    source->setBorderDashedStyle(true);
    // Made without a frame, so the equal frames below can only come from the copying.
    auto view = ui::create<RoundCornerView>();
    UIViewCopy::copyMainPropertyFrom(*view, *source);
    EXPECT_EQ(view->frame(), source->frame());
    EXPECT_EQ(view->cornerRadius(), 8);
    EXPECT_EQ(view->borderWidth(), 3);
    EXPECT_EQ(view->borderColor(), kBorder);
    EXPECT_EQ(view->fillColor(), kFill);
    EXPECT_TRUE(view->borderDashedStyle());
    // Equal paths show that the copied radius and width were applied to the copied bounds.
    EXPECT_EQ(view->borderPath(), source->borderPath());
}

TEST_F(RoundCornerViewTest, TheClipViewClipsJustOutsideTheStroke) {
    auto view = ui::create<RoundCornerClipView>(fnd::Rect(0, 0, 40, 20));
    EXPECT_TRUE(view->layer()->shouldRasterize());
    // The scale is read from the main screen, which this test expects to be 3.
    EXPECT_EQ(view->layer()->rasterizationScale(), 3);
    EXPECT_FALSE(view->layer()->masksToBounds());

    view->setCornerRadius(10);
    view->setBorderWidth(2);
    // Half the width of 2 grows the bounds by 1 on each side, and the radius becomes 10 + 2 = 12.
    EXPECT_EQ(view->clipPath(), cg::Path::roundedRect({-1, -1, 42, 22}, 12));
    auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(view->layer()->mask());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->path(), view->clipPath());

    // Without a radius the border width is not added either, so the clip is a plain rectangle and
    // not one rounded by 2.
    view->setCornerRadius(0);
    EXPECT_EQ(view->clipPath(), cg::Path::rect({-1, -1, 42, 22}));
}

TEST_F(RoundCornerViewTest, TheClipViewsBorderIsAStrokeLayerOverItsContent) {
    auto view = ui::create<RoundCornerClipView>(fnd::Rect(0, 0, 40, 20));
    view->setBorderWidth(2);
    view->setBorderColor(kBorder);
    view->setFillColor(kFill);
    // The layer is there already, because building the paths during setup also updates the stroke.
    const auto& stroke = view->strokeLayer();
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->superlayer(), view->layer());
    EXPECT_EQ(stroke->path(), view->borderPath());
    // A clear fill matters here, as this layer lies over the view's content and would otherwise
    // hide it.
    EXPECT_EQ(stroke->fillColor(), cg::Color::clear());
    EXPECT_EQ(stroke->strokeColor(), kBorder);
    EXPECT_EQ(stroke->lineWidth(), 2);

    // A subview reaching past the edge is cut by the clip path.
    auto child = ui::create<ui::View>(fnd::Rect(-10, -10, 60, 40));
    child->setBackgroundColor(cg::Color(0, 0, 1));
    view->addSubview(child);
    auto image = ui::Renderer::imageOfView(*view, 1);
    // The opaque child covers the view's own fill at the centre.
    EXPECT_EQ(image->pixelAt(20, 10), (cg::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(image->pixelAt(0, 10).alpha, 255);  // inside the grown clip
}

// A dashed, rounded, filled view at 2x, as a layout would show it.
TEST_F(RoundCornerViewTest, DashedRoundCornerViewGolden) {
    auto container = ui::create<ui::View>(fnd::Rect(0, 0, 160, 80));
    // Gives the translucent fill and the gaps between dashes an opaque ground to blend with.
    container->setBackgroundColor(cg::Color::white());
    auto view = ui::create<RoundCornerView>(fnd::Rect(10, 10, 140, 60));
    view->setCornerRadius(12);
    view->setBorderWidth(2);
    view->setBorderColor(cg::Color(31 / 255.0, 111 / 255.0, 214 / 255.0));
    view->setFillColor(cg::Color(31 / 255.0, 111 / 255.0, 214 / 255.0, 0.12));
    view->setBorderDashedStyle(true);
    container->addSubview(view);
    auto image = ui::Renderer::imageOfView(*container, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/kit/uikit/views/testing/goldens/DashedRoundCornerView.png")));
}

}  // namespace
}  // namespace orv
