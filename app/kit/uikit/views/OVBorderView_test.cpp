/*
 * Tests three views that shape their layers: the bordered view, the circular image view and the
 * button with a rounded image. Layer properties are read back directly, while the underline, which
 * is drawn and not a layer property, is checked in a rendered image. The two rounded views set
 * their radius during layout, so those tests call layoutIfNeeded before reading it.
 */
#include "app/kit/uikit/views/OVBorderView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/OVCircleImageView.h"
#include "app/kit/uikit/views/OVRoundedImageButton.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

const cg::Color kLine(1, 0, 0);

class BorderedShapesTest : public testing::UIKitTest {};

TEST_F(BorderedShapesTest, AFrameBecomesTheLayersBorderAndAnUnderlineIsDrawn) {
    auto view = ui::create<OVBorderView>(fnd::Rect(0, 0, 40, 20));
    view->setBorderColor(kLine);
    view->setBorderWidth(3);
    view->setCornerRadius(6);
    // The style is set last: until then the view has style none and its layer stays bare, and this
    // call passes on all three stored values.
    view->setBorderStyle(OVBorderView::kBorderStyleFrame);
    EXPECT_EQ(view->layer()->borderColor(), kLine);
    EXPECT_EQ(view->layer()->borderWidth(), 3);
    EXPECT_EQ(view->layer()->cornerRadius(), 6);

    view->setBorderStyle(OVBorderView::kBorderStyleBottomLine);
    EXPECT_EQ(view->layer()->borderColor(), std::nullopt);
    EXPECT_EQ(view->layer()->borderWidth(), 0);
    EXPECT_EQ(view->layer()->cornerRadius(), 0);
    // At scale 2 the 40 by 20 view becomes 80 by 40 pixels. Row 39 covers 19.5 to 20 points, the
    // visible half of the line, and row 37 lies just above it.
    auto image = ui::Renderer::imageOfView(*view, 2);
    // The default line width of 1 centred on the bottom edge: its inner half.
    EXPECT_EQ(image->pixelAt(40, 39), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(40, 37).alpha, 0);
    EXPECT_EQ(image->pixelAt(40, 1).alpha, 0);

    view->setBorderStyle(OVBorderView::kBorderStyleNone);
    EXPECT_EQ(ui::Renderer::imageOfView(*view, 2)->pixelAt(40, 39).alpha, 0);
}

TEST_F(BorderedShapesTest, ACircleImageViewRoundsByHalfItsLargerSide) {
    auto view = ui::create<OVCircleImageView>(fnd::Rect(0, 0, 40, 30));
    view->layoutIfNeeded();
    EXPECT_TRUE(view->layer()->masksToBounds());
    // Half of the larger side: 40 / 2 = 20, not 30 / 2 = 15.
    EXPECT_EQ(view->layer()->cornerRadius(), 20);
    view->setFrame(fnd::Rect(0, 0, 24, 24));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layer()->cornerRadius(), 12);
}

TEST_F(BorderedShapesTest, ARoundedImageButtonRoundsItsImageByHalfTheSmallerSide) {
    auto button = ui::create<OVRoundedImageButton>(fnd::Rect(0, 0, 100, 44));
    button->setImage(cg::Image::imageWithPixels(30, 20, std::vector<cg::Pixel>(600)),
                     ui::ControlStates::Normal);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->layer()->cornerRadius(), 0);

    button->setRoundedImageView(true);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->bounds().size, fnd::Size(30, 20));
    // The radius comes from the 30 by 20 image view, not from the 100 by 44 button: 20 / 2 = 10.
    EXPECT_EQ(button->imageView()->layer()->cornerRadius(), 10);
    EXPECT_EQ(button->lastUsedImageViewBounds(), button->imageView()->bounds());

    // Off and on again over the same bounds: rounded again.
    button->setRoundedImageView(false);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->layer()->cornerRadius(), 0);
    button->setRoundedImageView(true);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->layer()->cornerRadius(), 10);
}

}  // namespace
}  // namespace orv
