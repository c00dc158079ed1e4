#include "app/core/foundation/images/UIImageExtensions.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/graphics/ImageContext.h"

namespace orv {
namespace {

using cg::Image;
using cg::ImageOrientation;
using cg::ImagePtr;
using cg::Pixel;
using fnd::Rect;
using fnd::Size;

constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Runs each test on a screen of a chosen scale with the fixed-width text
// measurer, and puts both back afterwards.
class UIImageExtensionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousScale_ = cg::ImageContext::mainScreenScale();
        previousMeasurer_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
        setScreenScale(1);
    }
    void TearDown() override {
        cg::ImageContext::setMainScreenScale(previousScale_);
        fnd::TextMeasurer::setShared(previousMeasurer_);
        UIImageExtensions::setPlaceholderColorProvider(nullptr);
    }
    static void setScreenScale(double scale) { cg::ImageContext::setMainScreenScale(scale); }

private:
    double previousScale_ = 1;
    std::shared_ptr<const fnd::TextMeasurer> previousMeasurer_;
};

ImagePtr filled(int width, int height, Pixel pixel, double scale = 1,
                ImageOrientation orientation = ImageOrientation::Up) {
    return Image::imageWithPixels(width, height, std::vector<Pixel>(size_t(width) * height, pixel),
                                  scale, orientation);
}

// Each pixel tells where it is: red = x, green = y.
ImagePtr coordinates(int width, int height, double scale) {
    std::vector<Pixel> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back({uint8_t(x), uint8_t(y), 0, 255});
        }
    }
    return Image::imageWithPixels(width, height, pixels, scale);
}

// A grid of `cells` × `cells` distinct colours, each cell `size` pixels square.
ImagePtr grid(int cells, int size, ImageOrientation orientation = ImageOrientation::Up,
              int rows = 0) {
    rows = rows > 0 ? rows : cells;
    std::vector<Pixel> pixels;
    for (int y = 0; y < rows * size; ++y) {
        for (int x = 0; x < cells * size; ++x) {
            int cx = x / size, cy = y / size;
            pixels.push_back(
                {uint8_t(40 + 60 * cx), uint8_t(40 + 60 * cy), uint8_t(10 * (cx + cy)), 255});
        }
    }
    return Image::imageWithPixels(cells * size, rows * size, pixels, 1, orientation);
}

TEST_F(UIImageExtensionsTest, CropAtScaleTwoTakesThePixelsOfTheRectangleTimesTwo) {
    auto image = Image::imageWithImage(*coordinates(100, 100, 2), 2, ImageOrientation::Right);
    auto cropped = UIImageExtensions::crop(image, Rect(10, 10, 20, 20));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->pixelWidth(), 40);
    EXPECT_EQ(cropped->pixelHeight(), 40);
    EXPECT_EQ(cropped->pixelAt(0, 0), (Pixel{20, 20, 0, 255}));
    EXPECT_EQ(cropped->pixelAt(39, 39), (Pixel{59, 59, 0, 255}));
    EXPECT_EQ(cropped->scale(), 2);
    EXPECT_EQ(cropped->imageOrientation(), ImageOrientation::Right);

    // At scale 1 the rectangle is taken as it is.
    auto plain = UIImageExtensions::crop(coordinates(100, 100, 1), Rect(10, 10, 20, 20));
    EXPECT_EQ(plain->pixelAt(0, 0), (Pixel{10, 10, 0, 255}));
    EXPECT_EQ(plain->pixelWidth(), 20);

    // By pixels: scale 1 and upright whatever the picture had.
    auto byPixels = UIImageExtensions::cropImageByRect(image, Rect(10, 10, 20, 20));
    EXPECT_EQ(byPixels->pixelAt(0, 0), (Pixel{10, 10, 0, 255}));
    EXPECT_EQ(byPixels->scale(), 1);
    EXPECT_EQ(byPixels->imageOrientation(), ImageOrientation::Up);
}

TEST_F(UIImageExtensionsTest, CropRectanglesAreCutToTheBitmap) {
    auto image = coordinates(50, 40, 1);
    struct Case {
        Rect rect;
        int width;  // 0: no picture
        int height;
    } cases[] = {
        {Rect(40, 30, 20, 20), 10, 10},  // over the corner
        {Rect(-10, -10, 15, 15), 5, 5},  // before the origin
        {Rect(50, 0, 10, 10), 0, 0},     // just outside
        {Rect(0, 0, 0, 10), 0, 0},       // empty
        {Rect(-20, -20, 100, 100), 50, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.origin.x);
        for (auto cropped : {UIImageExtensions::crop(image, c.rect),
                             UIImageExtensions::cropImageByRect(image, c.rect)}) {
            if (c.width == 0) {
                EXPECT_EQ(cropped, nullptr);
                continue;
            }
            ASSERT_TRUE(cropped);
            EXPECT_EQ(cropped->pixelWidth(), c.width);
            EXPECT_EQ(cropped->pixelHeight(), c.height);
        }
    }
}

TEST_F(UIImageExtensionsTest, JoinPutsTheSecondPictureAfterTheFirstAndTheSpacing) {
    for (double screen : {1.0, 2.0}) {
        SCOPED_TRACE(screen);
        setScreenScale(screen);
        auto joined = UIImageExtensions::joinImage(filled(20, 10, kRed), filled(30, 40, kBlue), 5);
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->size(), (Size{55, 40}));
        EXPECT_EQ(joined->pixelWidth(), int(55 * screen));
        auto at = [&](double x, double y) {
            return joined->pixelAt(int(x * screen), int(y * screen));
        };
        EXPECT_EQ(at(0, 0), kRed);
        EXPECT_EQ(at(19.5, 9.5), kRed);
        EXPECT_EQ(at(10, 15), kClear);  // top-aligned: nothing below the first
        EXPECT_EQ(at(22, 5), kClear);   // the spacing
        EXPECT_EQ(at(24.5, 5), kClear);
        EXPECT_EQ(at(25, 0), kBlue);  // the second starts at x 25
        EXPECT_EQ(at(54.5, 39.5), kBlue);
    }
    setScreenScale(1);
    auto touching = UIImageExtensions::joinImage(filled(2, 2, kRed), filled(2, 2, kBlue));
    EXPECT_EQ(touching->pixelAt(2, 0), kBlue);
}

TEST_F(UIImageExtensionsTest, ResizeAnswersThePictureWhenItsPixelsMatchOnlyOnTwoX) {
    auto image = filled(100, 100, kRed, 2);
    setScreenScale(2);
    EXPECT_EQ(UIImageExtensions::resizedImageToSize(image, {50, 50}), image);
    // A 3x screen does not multiply: 50 × 50 points at the picture's scale.
    setScreenScale(3);
    auto redrawn = UIImageExtensions::resizedImageToSize(image, {50, 50});
    ASSERT_TRUE(redrawn);
    EXPECT_NE(redrawn, image);
    EXPECT_EQ(redrawn->size(), (Size{50, 50}));
    EXPECT_EQ(redrawn->scale(), 2);
    EXPECT_EQ(redrawn->pixelAt(50, 50), kRed);
    setScreenScale(1);
    EXPECT_EQ(UIImageExtensions::resizedImageToSize(image, {100, 100}), image);
}

TEST_F(UIImageExtensionsTest, ResizeBakesEveryOrientationIn) {
    // A 4 × 4 grid of 2-pixel cells resized by half: each cell becomes one
    // pixel, which must show where the upright picture has it.
    for (int o = 0; o <= 7; ++o) {
        auto orientation = ImageOrientation(o);
        SCOPED_TRACE(o);
        auto image = grid(4, 2, orientation);
        auto resized = UIImageExtensions::resizedImageToSize(image, {4, 4});
        auto upright = UIImageExtensions::fixOrientation(image);
        ASSERT_TRUE(resized);
        EXPECT_EQ(resized->imageOrientation(), ImageOrientation::Up);
        ASSERT_EQ(resized->pixelWidth(), 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(resized->pixelAt(x, y), upright->pixelAt(2 * x, 2 * y)) << x << "," << y;
            }
        }
    }
    // Turned pictures take the size in the bitmap's own direction, and the
    // canvas exchanges it: an 8 × 4 bitmap turned right becomes 2 × 4.
    auto wide = grid(4, 2, ImageOrientation::Right, 2);
    auto turned = UIImageExtensions::resizedImageToSize(wide, {4, 2});
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (Size{2, 4}));
    auto upright = UIImageExtensions::fixOrientation(wide);
    EXPECT_EQ(turned->pixelAt(0, 0), upright->pixelAt(0, 0));
    EXPECT_EQ(turned->pixelAt(1, 3), upright->pixelAt(2, 6));
}

TEST_F(UIImageExtensionsTest, FixOrientationKeepsAnUprightPicture) {
    auto up = filled(3, 2, kRed, 2);
    EXPECT_EQ(UIImageExtensions::fixOrientation(up), up);
    auto left = Image::imageWithImage(*grid(2, 1), 3, ImageOrientation::Left);
    auto fixed = UIImageExtensions::fixOrientation(left);
    EXPECT_EQ(fixed->imageOrientation(), ImageOrientation::Up);
    EXPECT_EQ(fixed->scale(), 3);
    EXPECT_EQ(fixed->pixelWidth(), 2);
    // Turned a quarter anticlockwise: the top-right cell comes to the top left.
    EXPECT_EQ(fixed->pixelAt(0, 0), grid(2, 1)->pixelAt(1, 0));
    EXPECT_EQ(UIImageExtensions::fixOrientation(nullptr), nullptr);
}

TEST_F(UIImageExtensionsTest, AspectFillCoversTheTargetCentredAcrossAndFromTheTop) {
    // Blue columns at x 50 and x 149 of a 200 × 100 picture: filling 100 ×
    // 100 draws it at x −50, so they land on the canvas's edges.
    std::vector<Pixel> pixels(200 * 100, kRed);
    for (int y = 0; y < 100; ++y) {
        pixels[size_t(y) * 200 + 50] = kBlue;
        pixels[size_t(y) * 200 + 149] = kBlue;
    }
    auto wide = Image::imageWithPixels(200, 100, pixels);
    for (auto fill : {&UIImageExtensions::imageScaledToSizeWithAspectRatio,
                      &UIImageExtensions::imageScaledToSizeWithAspectHeight}) {
        auto out = fill(wide, {100, 100});
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), (Size{100, 100}));
        EXPECT_EQ(out->pixelAt(0, 50), kBlue);
        EXPECT_EQ(out->pixelAt(1, 50), kRed);
        EXPECT_EQ(out->pixelAt(99, 99), kBlue);
        EXPECT_EQ(out->pixelAt(98, 0), kRed);

        // A tall picture is scaled to the width and cut at the bottom.
        std::vector<Pixel> tallPixels(50 * 200, kRed);
        for (int x = 0; x < 50; ++x) {
            tallPixels[size_t(99) * 50 + x] = kBlue;  // row 99 of 200
        }
        auto tall = fill(Image::imageWithPixels(50, 200, tallPixels), {100, 100});
        EXPECT_EQ(tall->pixelAt(50, 0), kRed);
        EXPECT_EQ(tall->pixelAt(50, 99), kRed);  // twice as large: row 99 falls below
        EXPECT_EQ(tall->pixelAt(50, 49), kRed);  // centred it would be here

        // Already of the target size: drawn at the origin, filling it exactly.
        auto same = fill(coordinates(20, 10, 1), {20, 10});
        EXPECT_EQ(same->pixelAt(0, 0), (Pixel{0, 0, 0, 255}));
        EXPECT_EQ(same->pixelAt(19, 9), (Pixel{19, 9, 0, 255}));

        // No canvas: the picture itself.
        EXPECT_EQ(fill(wide, {0, 100}), wide);
    }
}

TEST_F(UIImageExtensionsTest, OverlayColourKeepsTheShapeAndItsTransparency) {
    // Top row opaque and clear, bottom row half transparent and opaque.
    auto shape = Image::imageWithPixels(2, 2, {kRed, kClear, Pixel{0, 255, 0, 128}, kRed});
    setScreenScale(2);
    auto out = UIImageExtensions::imageWithOverlayColor(shape, cg::Color(0, 0, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), (Size{2, 2}));
    EXPECT_EQ(out->pixelWidth(), 4);
    EXPECT_EQ(out->pixelAt(0, 0), kBlue);  // upright: the opaque top-left stays on top
    EXPECT_EQ(out->pixelAt(3, 0), kClear);
    EXPECT_EQ(out->pixelAt(3, 3), kBlue);

    // Partial alpha counts more than once: the fill through the half mask
    // gives ½, destination-in with the half-transparent picture ¼, and the
    // mask still softly clips that step: ½ + ½ × (¼ − ½) = ⅜.
    setScreenScale(1);
    Pixel half = UIImageExtensions::imageWithOverlayColor(shape, cg::Color(0, 0, 1))->pixelAt(0, 1);
    EXPECT_NEAR(half.alpha, 96, 2);
    EXPECT_EQ(half.blue, 255);
    EXPECT_EQ(half.green, 0);
}

TEST_F(UIImageExtensionsTest, AlphaAndBackgroundColour) {
    auto image = Image::imageWithPixels(1, 2, {kRed, kClear});
    auto faded = UIImageExtensions::imageByApplyingAlpha(image, 0.5);
    EXPECT_NEAR(faded->pixelAt(0, 0).alpha, 128, 1);  // upright
    EXPECT_EQ(faded->pixelAt(0, 0).red, 255);
    EXPECT_EQ(faded->pixelAt(0, 1), kClear);

    auto backed = UIImageExtensions::imageWithBackgroundColor(image, cg::Color(0, 1, 0));
    EXPECT_EQ(backed->pixelAt(0, 0), kRed);
    EXPECT_EQ(backed->pixelAt(0, 1), kGreen);

    auto colour = UIImageExtensions::imageWithColor(cg::Color(0, 0, 1), {3, 2});
    EXPECT_EQ(colour->scale(), 1);
    EXPECT_EQ(colour->pixelWidth(), 3);
    EXPECT_EQ(colour->pixelAt(2, 1), kBlue);
    EXPECT_EQ(UIImageExtensions::imageWithColor(cg::Color(1, 0, 0))->size(), (Size{1, 1}));
}

TEST_F(UIImageExtensionsTest, CircularPicturesFillTheOvalOverThePlaceholder) {
    // A 40 × 20 picture, clear in its middle, into a 20 × 20 circle: scaled
    // to 40 × 20 again and centred, so its middle fills the circle's middle.
    std::vector<Pixel> pixels(40 * 20, kRed);
    for (int y = 5; y < 15; ++y) {
        for (int x = 15; x < 25; ++x) {
            pixels[size_t(y) * 40 + x] = kClear;
        }
    }
    auto picture = Image::imageWithPixels(40, 20, pixels);
    setScreenScale(2);
    UIImageExtensions::setPlaceholderColorProvider([] { return cg::Color(0, 0, 1); });
    auto round = UIImageExtensions::circularImageWithRect(picture, Rect(7, 9, 20, 20), true);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->size(), (Size{20, 20}));
    EXPECT_EQ(round->pixelWidth(), 40);
    EXPECT_EQ(round->pixelAt(1, 1), kClear);   // outside the oval
    EXPECT_EQ(round->pixelAt(20, 20), kBlue);  // the placeholder behind the clear middle
    EXPECT_EQ(round->pixelAt(4, 20), kRed);    // left of the middle, inside the oval

    auto bare = UIImageExtensions::circularImageWithRect(picture, Rect(0, 0, 20, 20), false);
    EXPECT_EQ(bare->pixelAt(20, 20), kClear);
    UIImageExtensions::setPlaceholderColorProvider([] { return std::nullopt; });
    EXPECT_EQ(UIImageExtensions::circularImageWithRect(picture, Rect(0, 0, 20, 20), true)
                  ->pixelAt(20, 20),
              kClear);

    // Stretched, inside the circle of half the width.
    auto scaled = UIImageExtensions::circularScaleByRect(filled(2, 2, kRed), Rect(0, 0, 10, 10));
    EXPECT_EQ(scaled->pixelWidth(), 20);
    EXPECT_EQ(scaled->pixelAt(10, 10), kRed);
    EXPECT_EQ(scaled->pixelAt(1, 1), kClear);
    EXPECT_EQ(UIImageExtensions::circularScaleByRect(filled(2, 2, kRed), Rect(0, 0, 0, 0)),
              nullptr);
}

TEST_F(UIImageExtensionsTest, RoundedCorners) {
    auto square = filled(60, 60, kRed);
    auto rounded = UIImageExtensions::roundedScaleByRect(square, Rect(0, 0, 60, 60));
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->pixelWidth(), 60);
    EXPECT_EQ(rounded->pixelAt(0, 0), kClear);
    EXPECT_EQ(rounded->pixelAt(3, 3), kClear);  // outside a radius-15 corner
    EXPECT_EQ(rounded->pixelAt(8, 8), kRed);    // inside it
    EXPECT_EQ(rounded->pixelAt(30, 0), kRed);   // the straight edge
    EXPECT_EQ(rounded->pixelAt(59, 30), kRed);
    auto smaller = UIImageExtensions::roundedScaleByRect(square, Rect(0, 0, 30, 30));
    EXPECT_EQ(smaller->pixelWidth(), 30);

    setScreenScale(2);
    auto corner = UIImageExtensions::roundedImageWithCornerRadius(filled(20, 20, kRed), 5);
    EXPECT_EQ(corner->pixelWidth(), 40);
    EXPECT_EQ(corner->pixelAt(0, 0), kClear);
    EXPECT_EQ(corner->pixelAt(20, 0), kRed);
}

TEST_F(UIImageExtensionsTest, RotationsTurnClockwiseAndTakeTheInterfaceOrientation) {
    // 20 × 10, red with a blue top-left corner.
    std::vector<Pixel> pixels(20 * 10, kRed);
    pixels[0] = kBlue;
    auto image = Image::imageWithPixels(20, 10, pixels);
    auto quarter = UIImageExtensions::rotateDegrees(image, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pixelWidth(), 10);
    EXPECT_EQ(quarter->pixelHeight(), 20);
    EXPECT_EQ(quarter->scale(), 1);
    EXPECT_EQ(quarter->pixelAt(9, 0), kBlue);  // the top-left corner turned to the top right
    auto diagonal = UIImageExtensions::rotateDegrees(image, 45);
    EXPECT_EQ(diagonal->pixelWidth(), int(std::ceil(30 / std::sqrt(2.0) - 1e-6)));

    struct Case {
        cg::InterfaceOrientation interface;
        ImageOrientation expected;
    } cases[] = {
        {cg::InterfaceOrientation::Portrait, ImageOrientation::Up},
        {cg::InterfaceOrientation::PortraitUpsideDown, ImageOrientation::Down},
        {cg::InterfaceOrientation::LandscapeLeft, ImageOrientation::Left},
        {cg::InterfaceOrientation::LandscapeRight, ImageOrientation::Right},
        {cg::InterfaceOrientation::Unknown, ImageOrientation::Up},
    };
    auto scaled = filled(4, 2, kRed, 2);
    for (const Case& c : cases) {
        auto turned = UIImageExtensions::rotateWithInterfaceOrientation(scaled, c.interface);
        EXPECT_EQ(turned->imageOrientation(), c.expected);
        EXPECT_EQ(turned->scale(), 1);
        EXPECT_EQ(turned->bitmap(), scaled->bitmap());
    }
}

TEST_F(UIImageExtensionsTest, PaddingScalingAndLabels) {
    setScreenScale(2);
    auto padded = UIImageExtensions::imageWithResizeBackground(filled(10, 10, kRed), 5);
    EXPECT_EQ(padded->size(), (Size{20, 20}));
    EXPECT_EQ(padded->pixelAt(9, 9), kClear);
    EXPECT_EQ(padded->pixelAt(10, 10), kRed);
    EXPECT_EQ(padded->pixelAt(29, 29), kRed);
    EXPECT_EQ(padded->pixelAt(30, 30), kClear);

    auto stretched = UIImageExtensions::imageScaledToSize(filled(1, 1, kBlue), {3, 4});
    EXPECT_EQ(stretched->pixelWidth(), 6);
    EXPECT_EQ(stretched->pixelAt(5, 7), kBlue);

    // Fixed-width text: "ab" at 10 points is 10 × 12. With a 8 × 20 picture
    // the label is 23 × 20, the picture from x 15, centred.
    setScreenScale(1);
    fnd::Font font = fnd::Font::systemFontOfSize(10);
    auto label =
        UIImageExtensions::imageFromImage(filled(8, 20, kBlue), "ab", cg::Color(1, 0, 0), font);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->size(), (Size{23, 20}));
    EXPECT_EQ(label->pixelAt(14, 10), kClear);
    EXPECT_EQ(label->pixelAt(15, 0), kBlue);
    EXPECT_EQ(label->pixelAt(22, 19), kBlue);
    auto textOnly = UIImageExtensions::imageFromImage(nullptr, "ab", cg::Color(1, 0, 0), font);
    EXPECT_EQ(textOnly->size(), (Size{10, 12}));  // no gap without a picture
    auto shortPicture =
        UIImageExtensions::imageFromImage(filled(4, 4, kBlue), "ab", cg::Color(1, 0, 0), font);
    EXPECT_EQ(shortPicture->size(), (Size{19, 12}));
    EXPECT_EQ(shortPicture->pixelAt(15, 4), kBlue);  // (12 − 4) / 2 from the top
    EXPECT_EQ(shortPicture->pixelAt(15, 3), kClear);
}

TEST_F(UIImageExtensionsTest, MissingPicturesGiveNone) {
    EXPECT_EQ(UIImageExtensions::imageWithOverlayColor(nullptr, cg::Color()), nullptr);
    EXPECT_EQ(UIImageExtensions::crop(nullptr, Rect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(UIImageExtensions::joinImage(nullptr, filled(1, 1, kRed)), nullptr);
    EXPECT_EQ(UIImageExtensions::resizedImageToSize(nullptr, {1, 1}), nullptr);
    EXPECT_EQ(UIImageExtensions::imageScaledToSizeWithAspectRatio(nullptr, {1, 1}), nullptr);
    EXPECT_EQ(UIImageExtensions::imageWithColor(cg::Color(), {0, 0}), nullptr);
}

}  // namespace
}  // namespace orv
