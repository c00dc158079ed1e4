/*
 * Takes pictures of a two-coloured view and reads single pixels to tell which part of it landed
 * where. Sizes are compared in points, while pixelAt counts pixels, so a position has to be
 * divided by the picture's scale to find the point it shows. Red stands for the view's own
 * background and blue for the subview on its right half.
 */
#include "app/kit/uikit/views/UIViewSnapshots.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr cg::Pixel kRedPixel{255, 0, 0, 255};
constexpr cg::Pixel kBluePixel{0, 0, 255, 255};

// A 40 × 20 view, red, whose right half is a blue subview.
class UIViewSnapshotsTest : public testing::UIKitTest {
protected:
    // The frame's origin is off zero, so a picture that wrongly included the view's place in its
    // superview would show shifted content.
    UIViewSnapshotsTest() {
        view = ui::create<ui::View>(fnd::Rect(5, 7, 40, 20));
        view->setBackgroundColor(cg::Color(1, 0, 0));
        auto right = ui::create<ui::View>(fnd::Rect(20, 0, 20, 20));
        right->setBackgroundColor(cg::Color(0, 0, 1));
        view->addSubview(right);
    }
    std::shared_ptr<ui::View> view;
};

TEST_F(UIViewSnapshotsTest, RasterisedImagesHaveTheBoundsSizeAtTheAskedScale) {
    auto image = UIViewSnapshots::rasterizedImageWithScale(*view, 2, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), fnd::Size(40, 20));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelWidth(), 80);
    // At scale 2, pixel (10, 10) is point (5, 5) in the red half and pixel (70, 30) is point (35,
    // 15), beyond the blue half's start at x = 20.
    EXPECT_EQ(image->pixelAt(10, 10), kRedPixel);
    EXPECT_EQ(image->pixelAt(70, 30), kBluePixel);

    // Scale 0 is the main screen's (3 on the test phone).
    EXPECT_EQ(UIViewSnapshots::rasterizedImage(*view)->scale(), 3);
}

TEST_F(UIViewSnapshotsTest, AMovedBoundsOriginShowsWhatTheBoundsShow) {
    // At scale 1 the picture now covers x from 20 to 60 in the view's coordinates: pixel 5 shows x
    // = 25, which is blue, and pixel 25 shows x = 45, past the subview's end at 40.
    view->setBounds(fnd::Rect(20, 0, 40, 20));  // scrolled to the blue half
    auto image = UIViewSnapshots::rasterizedImageWithScale(*view, 1, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(5, 10), kBluePixel);
    EXPECT_EQ(image->pixelAt(25, 10), kRedPixel);  // the background beyond
}

TEST_F(UIViewSnapshotsTest, PartsOfTheViewAreTakenFromTheirRectangle) {
    struct Case {
        const char* name;
        cg::ImagePtr image;
        fnd::Size size;
        cg::Pixel topLeft;
    };
    // The corner pixel shows where each part begins: (25, 5) and (30, 0) lie in the blue half, the
    // others start at x = 0 in the red. From y = 15, 5 of the 20 points of height remain.
    const Case cases[] = {
        {"layer", UIViewSnapshots::makeImage(*view, false), {40, 20}, kRedPixel},
        {"layer rect",
         UIViewSnapshots::makeImageInRect(*view, {25, 5, 10, 10}, false),
         {10, 10},
         kBluePixel},
        {"from y", UIViewSnapshots::makeImageFromY(*view, 15, false), {40, 5}, kRedPixel},
        {"to y", UIViewSnapshots::makeImageToY(*view, 8, false), {40, 8}, kRedPixel},
        {"hierarchy rect",
         UIViewSnapshots::rasterizedImageInRect(*view, {30, 0, 10, 20}, false),
         {10, 20},
         kBluePixel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.image, nullptr);
        EXPECT_EQ(c.image->size(), c.size);
        // None of these calls takes a scale, so all use the main screen's.
        EXPECT_EQ(c.image->scale(), 3);
        EXPECT_EQ(c.image->pixelAt(0, 0), c.topLeft);
    }
    // A height of 0 leaves no area to draw, which gives null and not an empty picture.
    EXPECT_EQ(UIViewSnapshots::makeImageToY(*view, 0, false), nullptr);
}

TEST_F(UIViewSnapshotsTest, TheBlurredSnapshotIsADarkenedPictureAtTheWindowsScale) {
    auto window = ui::create<ui::Window>();
    // Puts the frame at the origin, because blurredSnapshot draws the hierarchy at its frame's
    // place and the old (5, 7) would shift it within the picture.
    view->setFrame(fnd::Rect(0, 0, 40, 20));
    window->addSubview(view);
    auto image = UIViewSnapshots::blurredSnapshot(*view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), fnd::Size(40, 20));
    EXPECT_EQ(image->scale(), 3);
    // At scale 3 this is point (5, 10), well inside the red half. Its red must drop below the full
    // 255 through darkening, while the pixel stays fully opaque.
    const cg::Pixel middle = image->pixelAt(15, 30);
    EXPECT_LT(middle.red, 255);
    EXPECT_EQ(middle.alpha, 255);
}

}  // namespace
}  // namespace orv
