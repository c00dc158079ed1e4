#include "platform/graphics/Context.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/graphics/testing/Pixels.h"

namespace cg {
namespace {

using fnd::Rect;

using testing::kBlue;
using testing::kClear;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

// A context of `w` × `h` points at scale 1, so points are pixels.
std::shared_ptr<Context> canvas(double w, double h) {
    auto c = Context::createBitmap({w, h}, 1);
    EXPECT_TRUE(c);
    return c;
}

Pixel at(Context& c, int x, int y) {
    return c.makeImage()->pixelAt(x, y);
}

// The bitmap's rows from the top: red, green, blue, white (1 × 4 pixels).
std::shared_ptr<Image> stripes() {
    return Image::imageWithPixels(1, 4, {kRed, kGreen, kBlue, kWhite});
}

TEST(ContextTest, BitmapsHaveTheirPixelSizeAndScale) {
    auto c = Context::createBitmap({10.2, 5}, 2);
    ASSERT_TRUE(c);
    auto image = c->makeImage();
    EXPECT_EQ(image->pixelWidth(), 21);  // rounded up
    EXPECT_EQ(image->pixelHeight(), 10);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelAt(0, 0), kClear);
    // An opaque bitmap has no alpha: it starts black.
    EXPECT_EQ(Context::createBitmap({2, 2}, 1, true)->makeImage()->pixelAt(1, 1),
              (Pixel{0, 0, 0, 255}));
    for (fnd::Size bad :
         {fnd::Size{0, 10}, fnd::Size{10, -1}, fnd::Size{NAN, 1}, fnd::Size{100000, 100000}}) {
        EXPECT_EQ(Context::createBitmap(bad, 1), nullptr);
    }
    EXPECT_EQ(Context::createBitmap({1, 1}, 0), nullptr);
}

// The rows a window shows are the bitmap's own pixels, drawing done so far included, at the
// pixel size and scale of the bitmap; a PDF has none.
TEST(ContextTest, PixelRowsShowWhatIsDrawnAtThePixelSize) {
    auto c = Context::createBitmap({3, 2}, 2);
    ASSERT_TRUE(c);
    c->setFillColor(Color(1, 0, 0, 1));
    c->fillRect({1, 1, 1, 1});
    const auto rows = c->pixelRows();
    ASSERT_NE(rows.data, nullptr);
    EXPECT_EQ(rows.width, 6);
    EXPECT_EQ(rows.height, 4);
    ASSERT_GE(rows.stride, 6 * 4);
    auto word = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, rows.data + y * rows.stride + x * 4, 4);
        return value;
    };
    EXPECT_EQ(word(2, 2), 0xFFFF0000u);  // opaque red, premultiplied ARGB
    EXPECT_EQ(word(3, 3), 0xFFFF0000u);
    EXPECT_EQ(word(1, 2), 0u);
    EXPECT_EQ(word(4, 2), 0u);
    EXPECT_EQ(Context::createPDF({10, 10})->pixelRows().data, nullptr);
}

TEST(ContextTest, TransformsComposeAndRestore) {
    auto c = Context::createBitmap({100, 100}, 2);
    c->translateCTM(10, 20);
    c->scaleCTM(2, 2);
    EXPECT_EQ(c->getCTM(), (AffineTransform{2, 0, 0, 2, 10, 20}));
    c->saveGState();
    c->rotateCTM(M_PI / 2);
    c->concatCTM(AffineTransform::makeTranslation(1, 0));
    fnd::Point p = c->getCTM().apply(fnd::Point{0, 0});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 22, 1e-9);  // (1, 0) turned to (0, 1), scaled by 2
    c->restoreGState();
    EXPECT_EQ(c->getCTM(), (AffineTransform{2, 0, 0, 2, 10, 20}));
    c->restoreGState();  // one restore too many changes nothing
    EXPECT_EQ(c->getCTM(), (AffineTransform{2, 0, 0, 2, 10, 20}));

    // Drawing lands where the transform puts it: (2, 3) → (14, 26) points,
    // pixels (28, 52) at scale 2.
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(2, 3, 1, 1));
    EXPECT_EQ(at(*c, 29, 53), kRed);
    EXPECT_EQ(at(*c, 27, 53), kClear);
}

TEST(ContextTest, AFlatteningTransformHidesDrawingUntilRestored) {
    auto c = canvas(10, 10);
    c->setFillColor(Color(1, 0, 0));
    c->saveGState();
    c->scaleCTM(0, 1);
    c->fillRect(Rect(0, 0, 10, 10));
    c->restoreGState();
    EXPECT_EQ(at(*c, 5, 5), kClear);
    c->saveGState();
    c->concatCTM(AffineTransform{1, 1, 1, 1, 0, 0});
    c->fillRect(Rect(0, 0, 10, 10));
    c->restoreGState();
    EXPECT_EQ(at(*c, 5, 5), kClear);
    c->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(at(*c, 5, 5), kRed);
}

TEST(ContextTest, SavedStateCoversColoursAlphaAndClip) {
    auto c = canvas(10, 10);
    c->setFillColor(Color(0, 0, 1));
    c->saveGState();
    c->setFillColor(Color(1, 0, 0));
    c->setAlpha(0.5);
    c->clipToRect(Rect(0, 0, 5, 10));
    c->restoreGState();
    c->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(at(*c, 9, 9), kBlue);
}

TEST(ContextTest, ClipsToPathsAndRectangles) {
    auto c = canvas(20, 20);
    c->addClip(Path::oval(Rect(0, 0, 20, 20)));
    EXPECT_EQ(c->clipBoundingBox(), Rect(0, 0, 20, 20));
    c->clipToRect(Rect(0, 0, 20, 10));
    EXPECT_EQ(c->clipBoundingBox(), Rect(0, 0, 20, 10));
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(at(*c, 10, 5), kRed);
    EXPECT_EQ(at(*c, 0, 0), kClear);    // outside the oval
    EXPECT_EQ(at(*c, 10, 15), kClear);  // outside the rectangle

    // Even-odd clipping leaves a ring.
    auto ring = canvas(20, 20);
    Path p = Path::rect(Rect(0, 0, 20, 20));
    p.addRect(Rect(5, 5, 10, 10));
    p.setUsesEvenOddFillRule(true);
    ring->addClip(p);
    ring->setFillColor(Color(1, 0, 0));
    ring->fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(at(*ring, 2, 2), kRed);
    EXPECT_EQ(at(*ring, 10, 10), kClear);
}

TEST(ContextTest, ImagesDrawBottomUpOrUpright) {
    auto raw = canvas(1, 4);
    raw->drawImage(Rect(0, 0, 1, 4), *stripes());
    EXPECT_EQ(at(*raw, 0, 0), kWhite);  // the bitmap's last row at the top
    EXPECT_EQ(at(*raw, 0, 3), kRed);

    // Flipping the context first shows it upright, as the platform's code expects.
    auto flipped = canvas(1, 4);
    flipped->translateCTM(0, 4);
    flipped->scaleCTM(1, -1);
    flipped->drawImage(Rect(0, 0, 1, 4), *stripes());
    EXPECT_EQ(at(*flipped, 0, 0), kRed);
    EXPECT_EQ(at(*flipped, 0, 3), kWhite);

    auto upright = canvas(1, 4);
    upright->drawImageInRect(*stripes(), Rect(0, 0, 1, 4));
    EXPECT_EQ(at(*upright, 0, 0), kRed);
    EXPECT_EQ(at(*upright, 0, 3), kWhite);

    // Scale is ignored by both: the picture fills the rectangle.
    auto scaled = Image::imageWithImage(*stripes(), 2, ImageOrientation::Up);
    auto big = canvas(2, 8);
    big->drawImageInRect(*scaled, Rect(0, 0, 2, 8));
    EXPECT_EQ(at(*big, 1, 0), kRed);
    EXPECT_EQ(at(*big, 1, 7), kWhite);
}

TEST(ContextTest, ImageMasksClipBottomUpByAlphaOrBrightness) {
    // Top row opaque, bottom row clear.
    auto mask = Image::imageWithPixels(1, 2, {kWhite, kClear});
    auto c = canvas(4, 4);
    c->clipToMask(Rect(0, 0, 4, 4), *mask);
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(0, 0, 4, 4));
    // Bottom-up: the mask's top row covers the lower half.
    EXPECT_EQ(at(*c, 1, 3), kRed);
    EXPECT_EQ(at(*c, 1, 0), kClear);

    auto flipped = canvas(4, 4);
    flipped->translateCTM(0, 4);
    flipped->scaleCTM(1, -1);
    flipped->clipToMask(Rect(0, 0, 4, 4), *mask);
    flipped->scaleCTM(1, -1);
    flipped->translateCTM(0, -4);
    flipped->setFillColor(Color(1, 0, 0));
    flipped->fillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(at(*flipped, 1, 0), kRed);
    EXPECT_EQ(at(*flipped, 1, 3), kClear);

    // An opaque mask works by brightness: black stops the paint.
    auto grey = Image::imageWithPixels(2, 1, {kWhite, Pixel{0, 0, 0, 255}});
    auto g = canvas(2, 1);
    g->clipToMask(Rect(0, 0, 2, 1), *grey);
    g->setFillColor(Color(0, 0, 1));
    g->fillRect(Rect(0, 0, 2, 1));
    EXPECT_EQ(at(*g, 0, 0), kBlue);
    EXPECT_EQ(at(*g, 1, 0), kClear);

    // Nothing outside the mask's rectangle remains; restoring lifts the mask.
    auto part = canvas(4, 4);
    part->saveGState();
    part->clipToMask(Rect(0, 0, 2, 2), *Image::imageWithPixels(1, 1, {kWhite}));
    part->setFillColor(Color(1, 0, 0));
    part->fillRect(Rect(0, 0, 4, 4));
    part->restoreGState();
    EXPECT_EQ(at(*part, 1, 1), kRed);
    EXPECT_EQ(at(*part, 3, 3), kClear);
    part->setFillColor(Color(0, 1, 0));
    part->fillRect(Rect(3, 3, 1, 1));
    EXPECT_EQ(at(*part, 3, 3), kGreen);
}

TEST(ContextTest, BlendModesAndAlpha) {
    auto c = canvas(4, 1);
    c->setFillColor(Color(1, 0.5, 1));
    c->fillRect(Rect(0, 0, 4, 1));
    c->setBlendMode(BlendMode::Multiply);
    c->setFillColor(Color(0.5, 1, 0));
    c->fillRect(Rect(0, 0, 1, 1));
    Pixel multiplied = at(*c, 0, 0);
    EXPECT_NEAR(multiplied.red, 128, 1);
    EXPECT_NEAR(multiplied.green, 128, 1);
    EXPECT_EQ(multiplied.blue, 0);

    // Destination-in keeps the destination where the drawing covers it, by
    // the drawing's alpha, and leaves the rest as it was.
    c->setBlendMode(BlendMode::DestinationIn);
    c->setFillColor(Color(0, 0, 0, 0.5));
    c->fillRect(Rect(1, 0, 1, 1));
    EXPECT_NEAR(at(*c, 1, 0).alpha, 128, 1);
    EXPECT_EQ(at(*c, 2, 0).alpha, 255);

    c->setBlendMode(BlendMode::Normal);
    c->setAlpha(0.5);
    c->setFillColor(Color(0, 0, 1));
    c->clearRect(Rect(3, 0, 1, 1));
    EXPECT_EQ(at(*c, 3, 0), kClear);
    c->fillRect(Rect(3, 0, 1, 1));
    EXPECT_NEAR(at(*c, 3, 0).alpha, 128, 1);
    EXPECT_EQ(at(*c, 3, 0).blue, 255);
}

TEST(ContextTest, ShadowsFallByTheirOffsetAndSpreadWithBlur) {
    auto sharp = canvas(20, 20);
    sharp->setShadow({4, 6}, 0, Color(0, 0, 0, 1));
    sharp->setFillColor(Color(1, 0, 0));
    sharp->fillRect(Rect(2, 2, 4, 4));
    EXPECT_EQ(at(*sharp, 3, 3), kRed);                    // the shape over its shadow
    EXPECT_EQ(at(*sharp, 8, 10), (Pixel{0, 0, 0, 255}));  // shadow moved down and right
    EXPECT_EQ(at(*sharp, 11, 12), kClear);

    // The transform moves the shape but not the offset.
    auto scaled = canvas(40, 40);
    scaled->scaleCTM(2, 2);
    scaled->setShadow({4, 0}, 0, Color(0, 0, 0, 1));
    scaled->fillRect(Rect(2, 2, 4, 4));
    EXPECT_EQ(at(*scaled, 13, 5).alpha, 255);  // shape 4..12, shadow 8..16
    EXPECT_EQ(at(*scaled, 17, 5), kClear);

    auto soft = canvas(40, 20);
    soft->setShadow({0, 0}, 6);  // default colour: black at a third
    soft->setFillColor(Color(1, 0, 0));
    soft->fillRect(Rect(10, 5, 20, 10));
    uint8_t justOutside = at(*soft, 10, 3).alpha;
    EXPECT_GT(justOutside, 0);
    EXPECT_LT(justOutside, 85);
    EXPECT_GT(at(*soft, 10, 4).alpha, at(*soft, 10, 1).alpha);  // fades outwards

    auto none = canvas(10, 10);
    none->setShadow({2, 2}, 2);
    none->clearShadow();
    none->fillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(at(*none, 5, 5).alpha, 0);
}

TEST(ContextTest, StrokesUseTheirPathsAttributes) {
    auto c = canvas(30, 10);
    Path line;
    line.moveTo({0, 5});
    line.lineTo({30, 5});
    line.setLineWidth(4);
    line.setLineDash({6, 3}, 0);
    c->setStrokeColor(Color(0, 0, 1));
    c->stroke(line);
    EXPECT_EQ(at(*c, 2, 4), kBlue);   // in the first dash
    EXPECT_EQ(at(*c, 7, 4), kClear);  // in the first gap
    EXPECT_EQ(at(*c, 10, 4), kBlue);  // the second dash
    EXPECT_EQ(at(*c, 2, 1), kClear);  // beyond half the width

    // The context's own width applies to its current path.
    auto d = canvas(10, 10);
    d->setLineWidth(6);
    d->setStrokeColor(Color(1, 0, 0));
    d->moveToPoint(0, 5);
    d->addLineToPoint(10, 5);
    d->strokePath();
    EXPECT_EQ(at(*d, 5, 2), kRed);
    EXPECT_TRUE(d->isPathEmpty());

    // Fill and stroke of one path: the stroke over the fill.
    auto both = canvas(20, 20);
    both->setFillColor(Color(0, 1, 0));
    both->setStrokeColor(Color(0, 0, 1));
    both->setLineWidth(4);
    both->addRect(Rect(4, 4, 12, 12));
    both->drawPath(PathDrawingMode::FillStroke);
    EXPECT_EQ(at(*both, 10, 10), kGreen);
    EXPECT_EQ(at(*both, 4, 10), kBlue);
    EXPECT_EQ(at(*both, 1, 10), kClear);
    EXPECT_TRUE(both->isPathEmpty());
}

TEST(ContextTest, ShapesLeaveTheCurrentPathAlone) {
    auto c = canvas(10, 10);
    c->addRect(Rect(0, 0, 2, 2));
    c->setFillColor(Color(0, 1, 0));
    c->fillRect(Rect(5, 5, 2, 2));
    c->fill(Path::oval(Rect(8, 8, 2, 2)));
    EXPECT_FALSE(c->isPathEmpty());
    c->fillPath();
    EXPECT_EQ(at(*c, 1, 1), kGreen);
    EXPECT_TRUE(c->isPathEmpty());
}

TEST(ContextTest, CapInsetsStretchOrTileTheMiddle) {
    // Columns: red cap, green, blue, red cap.
    auto strip = Image::imageWithPixels(4, 1, {kRed, kGreen, kBlue, kRed});
    auto tiled = strip->resizableImageWithCapInsets({0, 1, 0, 1}, ImageResizingMode::Tile);
    auto t = canvas(10, 1);
    t->drawImageInRect(*tiled, Rect(0, 0, 10, 1));
    std::vector<Pixel> expected = {kRed,   kGreen, kBlue,  kGreen, kBlue,
                                   kGreen, kBlue,  kGreen, kBlue,  kRed};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(at(*t, x, 0), expected[size_t(x)]) << x;
    }
    auto stretched = strip->resizableImageWithCapInsets({0, 1, 0, 1}, ImageResizingMode::Stretch);
    auto s = canvas(10, 1);
    s->drawImageInRect(*stretched, Rect(0, 0, 10, 1));
    EXPECT_EQ(at(*s, 0, 0), kRed);
    EXPECT_EQ(at(*s, 9, 0), kRed);
    EXPECT_EQ(at(*s, 2, 0), kGreen);  // the left half of the middle is green
    EXPECT_EQ(at(*s, 7, 0), kBlue);

    // Caps in points keep their size at any scale.
    auto twice = Image::imageWithImage(*strip, 2, ImageOrientation::Up)
                     ->resizableImageWithCapInsets({0, 0.5, 0, 0.5}, ImageResizingMode::Stretch);
    auto d = Context::createBitmap({10, 1}, 2);
    d->drawImageInRect(*twice, Rect(0, 0, 10, 1));
    EXPECT_EQ(at(*d, 0, 0), kRed);
    EXPECT_EQ(at(*d, 1, 0).green, 255);
    EXPECT_EQ(at(*d, 19, 0), kRed);
}

TEST(ContextTest, TemplateImagesTakeTheTint) {
    auto shape = Image::imageWithPixels(2, 1, {Pixel{10, 20, 30, 255}, kClear});
    auto c = canvas(2, 1);
    c->drawImageInRect(*shape, Rect(0, 0, 2, 1), Color(0, 0, 1));
    EXPECT_EQ(at(*c, 0, 0), kBlue);
    EXPECT_EQ(at(*c, 1, 0), kClear);
}

// A decoded picture without a visible pixel, stretched over a painted canvas as a clear
// background is, leaves it as it was under the normal blend (tinted or not), but still acts
// under a mode that replaces what it covers; a picture with a single visible pixel among clear
// ones is drawn.
TEST(ContextTest, ClearPicturesChangeOnlyWhatTheirBlendReplaces) {
    const auto decoded = [](std::vector<Pixel> pixels) {
        auto made = Image::imageWithPixels(int(pixels.size()), 1, pixels);
        return Image::imageWithData(made->pngData());
    };
    struct Case {
        const char* name;
        std::shared_ptr<Image> picture;
        BlendMode blend;
        std::optional<Color> tint;
        Pixel left;
        Pixel right;
    };
    const Case cases[] = {
        {"clear", decoded({kClear}), BlendMode::Normal, std::nullopt, kRed, kRed},
        {"clear tinted", decoded({kClear}), BlendMode::Normal, Color(0, 0, 1), kRed, kRed},
        {"clear copied", decoded({kClear}), BlendMode::Copy, std::nullopt, kClear, kClear},
        {"clear multiplied", decoded({kClear, kClear}), BlendMode::Multiply, std::nullopt, kRed,
         kRed},
        {"one visible pixel", decoded({kClear, kBlue}), BlendMode::Normal, std::nullopt, kRed,
         kBlue},
        {"one visible pixel tinted", decoded({kGreen, kClear}), BlendMode::Normal,
         Color(0, 0, 1), kBlue, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.picture);
        auto target = canvas(8, 2);
        target->setFillColor(Color(1, 0, 0));
        target->fillRect(Rect(0, 0, 8, 2));
        target->setBlendMode(c.blend);
        target->drawImageInRect(*c.picture, Rect(0, 0, 8, 2), c.tint);
        EXPECT_EQ(at(*target, 0, 0), c.left);
        EXPECT_EQ(at(*target, 7, 1), c.right);
    }
}

TEST(ContextTest, PatternColoursTileFromTheOrigin) {
    auto checker = Image::imageWithPixels(2, 1, {kRed, kGreen});
    auto c = canvas(6, 2);
    c->setFillColor(Color::patternImage(checker));
    c->fillRect(Rect(1, 0, 5, 2));
    EXPECT_EQ(at(*c, 0, 0), kClear);
    EXPECT_EQ(at(*c, 1, 0), kGreen);  // the tiling starts at x 0, not at the rectangle
    EXPECT_EQ(at(*c, 2, 1), kRed);
    c->setFillColor(Color::patternImage(checker).colorWithAlphaComponent(0.5));
    c->clearRect(Rect(0, 0, 6, 2));
    c->fillRect(Rect(0, 0, 6, 2));
    EXPECT_NEAR(at(*c, 0, 0).alpha, 128, 1);
}

TEST(ContextTest, TransparencyLayersCompositeAsOne) {
    auto c = canvas(3, 1);
    c->setAlpha(0.5);
    c->beginTransparencyLayer();
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(0, 0, 2, 1));
    c->fillRect(Rect(1, 0, 2, 1));
    c->endTransparencyLayer();
    // The overlap is no darker than the rest.
    EXPECT_NEAR(at(*c, 1, 0).alpha, 128, 1);
    EXPECT_EQ(at(*c, 1, 0).alpha, at(*c, 0, 0).alpha);
    c->endTransparencyLayer();  // unmatched: nothing
}

int inkTop(const Image& image) {
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (image.pixelAt(x, y).alpha > 0) {
                return y;
            }
        }
    }
    return -1;
}

int inkBottom(const Image& image) {
    for (int y = image.pixelHeight() - 1; y >= 0; --y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (image.pixelAt(x, y).alpha > 0) {
                return y;
            }
        }
    }
    return -1;
}

int inkLeft(const Image& image) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            if (image.pixelAt(x, y).alpha > 0) {
                return x;
            }
        }
    }
    return -1;
}

TEST(ContextTest, TextWrapsWithinItsRectangleAndLimitsLines) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(10);
    attributes.foregroundColor = fnd::Color{1, 0, 0, 1};
    const std::string text = "one two three four five six seven";

    auto all = canvas(60, 100);
    all->drawText(text, Rect(0, 10, 60, 90), attributes);
    auto image = all->makeImage();
    EXPECT_GE(inkTop(*image), 10);
    int allBottom = inkBottom(*image);
    EXPECT_GT(allBottom, 40);  // several lines
    Pixel ink{};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (image->pixelAt(x, y).alpha > ink.alpha) {
                ink = image->pixelAt(x, y);
            }
        }
    }
    EXPECT_GT(ink.alpha, 128);
    EXPECT_EQ(ink.red, 255);
    EXPECT_EQ(ink.green, 0);

    auto two = canvas(60, 100);
    two->drawText(text, Rect(0, 10, 60, 90), attributes, 2);
    EXPECT_LT(inkBottom(*two->makeImage()), 10 + 2 * 13);

    // Cut at the rectangle's bottom: only whole lines show.
    auto cut = canvas(60, 100);
    cut->drawText(text, Rect(0, 0, 60, 20), attributes);
    EXPECT_LT(inkBottom(*cut->makeImage()), 20);

    fnd::TextAttributes right = attributes;
    right.paragraphStyle = fnd::ParagraphStyle{fnd::TextAlignment::Right};
    auto r = canvas(200, 20);
    r->drawText("x", Rect(0, 0, 200, 20), right);
    EXPECT_GT(inkLeft(*r->makeImage()), 180);

    EXPECT_EQ(inkTop(*canvas(10, 10)->makeImage()), -1);
}

TEST(ContextTest, ThreadsDrawTextAlike) {
    auto render = [] {
        auto c = Context::createBitmap({120, 40}, 2);
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font::systemFontOfSize(13);
        c->drawText("Balance 1,234.56 and more words", Rect(0, 0, 120, 40), attributes);
        return c->makeImage();
    };
    auto expected = render();
    std::vector<std::shared_ptr<Image>> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                results[i] = render();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->pngData(), expected->pngData());
    }
}

// Prepared text draws the pixels drawing its text in the rectangle draws: wrapped, limited,
// cut by the height, aligned, under a shadow (drawn twice: shadow and body) and in a layer;
// one preparation drawn at two places, and on another thread than the one that made it.
TEST(ContextTest, PreparedTextDrawsAsItsTextInTheRectangle) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(11);
    attributes.foregroundColor = fnd::Color{0.8, 0.1, 0.1, 1};
    fnd::TextAttributes centred = attributes;
    centred.paragraphStyle = fnd::ParagraphStyle{fnd::TextAlignment::Center};
    centred.paragraphStyle->lineBreakMode = fnd::LineBreakMode::TruncatingTail;
    const fnd::AttributedString words("Rent 1,250.00 due on the first of the month", attributes);
    const fnd::AttributedString middle("Rent 1,250.00 due on the first of the month", centred);
    struct Case {
        const char* what;
        fnd::AttributedString text;
        Rect rect;
        int64_t lines;
        bool shadow = false;
        bool layer = false;
    };
    const std::vector<Case> cases = {
        {"wrapped", words, Rect(3.5, 2, 70, 60), 0},
        {"two lines", words, Rect(0, 0, 70, 60), 2},
        {"cut by the height", words, Rect(0, 4, 70, 20), 0},
        {"centred, one truncated line", middle, Rect(1, 1, 80, 15), 1},
        {"no width", words, Rect(5, 5, 0, 0), 0},
        {"under a shadow", words, Rect(2, 2, 70, 60), 0, true},
        {"in a layer", middle, Rect(2, 2, 70, 60), 3, false, true},
    };
    const auto draw = [](const Case& c, const std::function<void(Context&)>& text) {
        auto context = Context::createBitmap({90, 70}, 2);
        if (c.shadow) {
            context->setShadow({2, 3}, 2);
        }
        if (c.layer) {
            context->setAlpha(0.6);
            context->beginTransparencyLayer();
        }
        text(*context);
        if (c.layer) {
            context->endTransparencyLayer();
        }
        return context->makeImage()->pngData();
    };
    for (const Case& c : cases) {
        const fnd::Data expected =
            draw(c, [&](Context& context) { context.drawText(c.text, c.rect, c.lines); });
        const auto prepared = PreparedText::make(c.text, c.rect.size, c.lines);
        EXPECT_EQ(draw(c, [&](Context& context) { context.drawText(*prepared, c.rect.origin); }),
                  expected)
            << c.what;
        fnd::Data there;
        std::thread([&] {
            there = draw(c, [&](Context& context) { context.drawText(*prepared, c.rect.origin); });
        }).join();
        EXPECT_EQ(there, expected) << c.what << ", on another thread";
    }

    // One preparation at two places draws as two drawings.
    const Rect first(0, 0, 70, 30), second(10, 35, 70, 30);
    const Case plain{"", words, first, 0};
    const fnd::Data twice = draw(plain, [&](Context& context) {
        context.drawText(words, first, 2);
        context.drawText(words, second, 2);
    });
    const auto prepared = PreparedText::make(words, first.size, 2);
    EXPECT_EQ(draw(plain,
                   [&](Context& context) {
                       context.drawText(*prepared, first.origin);
                       context.drawText(*prepared, second.origin);
                   }),
              twice);
    EXPECT_EQ(draw(plain, [&](Context& context) {
                  context.drawText(*PreparedText::make(fnd::AttributedString(), first.size),
                                   first.origin);
              }),
              draw(plain, [](Context&) {}));
}

// A preparation answers only for the same text, attributes, size and line limit.
TEST(ContextTest, PreparedTextIsForItsOwnTextSizeAndLines) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(11);
    attributes.foregroundColor = fnd::Color{0, 0, 0, 1};
    const fnd::AttributedString text("Groceries", attributes);
    const auto prepared = PreparedText::make(text, {80, 20}, 1);
    EXPECT_TRUE(prepared->isFor(fnd::AttributedString("Groceries", attributes), {80, 20}, 1));
    fnd::TextAttributes bold = attributes;
    bold.font = fnd::Font::boldSystemFontOfSize(11);
    fnd::TextAttributes grey = attributes;
    grey.foregroundColor = fnd::Color{0.5, 0.5, 0.5, 1};
    fnd::TextAttributes right = attributes;
    right.paragraphStyle = fnd::ParagraphStyle{fnd::TextAlignment::Right};
    struct Other {
        const char* what;
        fnd::AttributedString text;
        fnd::Size size;
        int64_t lines;
    };
    const std::vector<Other> others = {
        {"text", fnd::AttributedString("Groceries!", attributes), {80, 20}, 1},
        {"font", fnd::AttributedString("Groceries", bold), {80, 20}, 1},
        {"colour", fnd::AttributedString("Groceries", grey), {80, 20}, 1},
        {"alignment", fnd::AttributedString("Groceries", right), {80, 20}, 1},
        {"width", text, {81, 20}, 1},
        {"height", text, {80, 19.5}, 1},
        {"lines", text, {80, 20}, 0},
    };
    for (const Other& other : others) {
        EXPECT_FALSE(prepared->isFor(other.text, other.size, other.lines)) << other.what;
    }
}

// Masks of any size and place clip as the picture covers: the alpha a fill keeps under the
// mask is the alpha the picture itself draws in the same rectangle, pixel for pixel, for
// masks smaller than the canvas, larger than it, partly off it, at another scale, flipped,
// nested in an earlier mask and inside a layer.
TEST(ContextTest, MasksOfAnySizeClipAsThePictureCovers) {
    // A 4 × 3 picture of graded alpha, so any shift or cut of the mask shows.
    std::vector<Pixel> graded;
    for (int i = 0; i < 12; ++i) {
        const auto a = uint8_t(40 + 18 * i);
        graded.push_back(Pixel{a, a, a, a});
    }
    const auto mask = Image::imageWithPixels(4, 3, graded);
    struct Case {
        const char* what;
        double scale;
        Rect rect;
        bool flip = false;
        std::optional<Rect> outer = std::nullopt;
        bool layer = false;
    };
    const std::vector<Case> cases = {
        {"small, inside", 1, Rect(5, 6, 8, 6)},
        {"the whole canvas", 1, Rect(0, 0, 40, 30)},
        {"larger than the canvas", 1, Rect(-8, -6, 56, 45)},
        {"partly off the right bottom", 1, Rect(28, 21, 20, 15)},
        {"partly off the left top", 1, Rect(-6, -3, 16, 12)},
        {"at scale 2", 2, Rect(3, 4, 12, 9)},
        {"at scale 3, partly off", 3, Rect(30, 20, 16, 12)},
        {"flipped", 2, Rect(6, 2, 20, 15), true},
        {"inside an earlier mask", 1, Rect(10, 8, 24, 18), false, Rect(4, 3, 20, 15)},
        {"around an earlier mask", 2, Rect(0, 0, 36, 27), false, Rect(12, 9, 8, 6)},
        {"in a layer", 2, Rect(7, 5, 16, 12), false, std::nullopt, true},
    };
    const auto place = [](Context& context, const Case& c) {
        if (c.flip) {
            context.translateCTM(0, 30);
            context.scaleCTM(1, -1);
        }
    };
    for (const Case& c : cases) {
        auto masked = Context::createBitmap({40, 30}, c.scale);
        auto drawn = Context::createBitmap({40, 30}, c.scale);
        ASSERT_TRUE(masked && drawn);
        if (c.layer) {
            // A layer clipped inside the canvas: its pixels start away from the canvas's.
            masked->clipToRect(Rect(5, 4, 30, 20));
            drawn->clipToRect(Rect(5, 4, 30, 20));
            masked->beginTransparencyLayer();
        }
        place(*masked, c);
        place(*drawn, c);
        if (c.outer) {
            masked->clipToMask(*c.outer, *mask);
            drawn->clipToMask(*c.outer, *mask);
        }
        masked->clipToMask(c.rect, *mask);
        masked->setFillColor(Color(0, 0, 1));
        masked->fillRect(Rect(-10, -10, 60, 50));
        if (c.layer) {
            masked->endTransparencyLayer();
        }
        drawn->drawImage(c.rect, *mask);
        const auto got = masked->makeImage();
        const auto want = drawn->makeImage();
        int differing = 0, covered = 0;
        for (int y = 0; y < got->pixelHeight(); ++y) {
            for (int x = 0; x < got->pixelWidth(); ++x) {
                const int a = got->pixelAt(x, y).alpha, b = want->pixelAt(x, y).alpha;
                covered += b > 0 ? 1 : 0;
                // The nested masks multiply: the fill keeps about the product of the two.
                differing += (c.outer ? std::abs(a - b) > 2 : a != b) ? 1 : 0;
            }
        }
        EXPECT_GT(covered, 0) << c.what;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

TEST(ContextTest, PdfDocumentsHavePages) {
    auto pdf = Context::createPDF({200, 100});
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->isPDF());
    EXPECT_EQ(pdf->makeImage(), nullptr);
    pdf->beginPDFPage({200, 100});
    pdf->setFillColor(Color(1, 0, 0));
    pdf->fillRect(Rect(10, 10, 50, 50));
    pdf->setShadow({2, 2}, 3);
    pdf->drawText("Report", fnd::Point{10, 70}, {});
    pdf->beginPDFPage({100, 100});
    pdf->fill(Path::oval(Rect(0, 0, 50, 50)));
    fnd::Data bytes = pdf->finishPDF();
    std::string text = bytes.toString();
    EXPECT_EQ(text.rfind("%PDF", 0), 0u);
    EXPECT_NE(text.find("/Count 2"), std::string::npos);
    pdf->fillRect(Rect(0, 0, 1, 1));  // after the end: nothing, and no crash
    EXPECT_EQ(pdf->finishPDF(), bytes);
}

TEST(ImageContextTest, StackBeginsEndsAndNests) {
    EXPECT_EQ(ImageContext::current(), nullptr);
    ImageContext::begin({10, 10}, false, 3);
    auto outer = ImageContext::current();
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->scale(), 3);
    ImageContext::begin({0, 10}, false, 1);  // nothing can be made
    EXPECT_EQ(ImageContext::current(), nullptr);
    EXPECT_EQ(ImageContext::image(), nullptr);
    ImageContext::end();
    EXPECT_EQ(ImageContext::current(), outer);
    auto image = ImageContext::image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 30);
    ImageContext::push(Context::createBitmap({1, 1}, 1));
    EXPECT_EQ(ImageContext::image(), nullptr);  // a pushed context is no image context
    ImageContext::pop();
    ImageContext::end();
    ImageContext::end();  // one too many: nothing
    EXPECT_EQ(ImageContext::current(), nullptr);
}

TEST(ImageContextTest, ScaleZeroTakesTheMainScreensAndThreadsKeepTheirOwnStacks) {
    double previous = ImageContext::mainScreenScale();
    ImageContext::setMainScreenScale(2);
    ImageContextScope scope({5, 5}, false, 0);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope.context().scale(), 2);
    std::shared_ptr<Context> seenOnOtherThread = Context::createBitmap({1, 1}, 1);
    std::thread other([&] {
        seenOnOtherThread = ImageContext::current();
        ImageContextScope own({1, 1}, false, 1);
        own.context().setFillColor(Color(1, 0, 0));
        own.context().fillRect(Rect(0, 0, 1, 1));
        EXPECT_EQ(own.image()->pixelAt(0, 0), kRed);
    });
    other.join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
    EXPECT_EQ(ImageContext::current().get(), &scope.context());
    ImageContext::setMainScreenScale(previous);
}

// A small picture to draw: a green disc on a light square with a dark rim.
std::shared_ptr<Image> badge() {
    ImageContextScope canvas({24, 24}, false, 2);
    Context& c = canvas.context();
    c.setFillColor(Color(0.93, 0.95, 0.98));
    c.fill(Path::roundedRect(Rect(0, 0, 24, 24), 5));
    c.setFillColor(Color(0.18, 0.62, 0.35));
    c.fillEllipseInRect(Rect(4, 4, 16, 16));
    c.setStrokeColor(Color(0.2, 0.25, 0.3));
    c.setLineWidth(1);
    c.strokeEllipseInRect(Rect(4.5, 4.5, 15, 15));
    return canvas.image();
}

// An arrow pointing right on a clear ground, for template drawing.
std::shared_ptr<Image> arrow() {
    ImageContextScope canvas({16, 16}, false, 2);
    Context& c = canvas.context();
    c.moveToPoint(3, 2);
    c.addLineToPoint(13, 8);
    c.addLineToPoint(3, 14);
    c.closePath();
    c.fillPath();
    return canvas.image();
}

// A card as the screens draw them: a rounded bordered panel with a shadow,
// a title, an amount in digits of one width, a dashed separator, a picture,
// and an arrow turned a quarter clockwise by its orientation (pointing
// down) and drawn as a template in the tint.
std::shared_ptr<Image> drawCard() {
    auto context = Context::createBitmap({240, 120}, 2);
    Context& c = *context;
    c.setFillColor(Color(1, 1, 1));
    c.fillRect(Rect(0, 0, 240, 120));

    Path panel = Path::roundedRect(Rect(10, 10, 220, 100), 12);
    c.saveGState();
    c.setShadow({0, 2}, 6, Color(0, 0, 0, 0.25));
    c.setFillColor(Color(0.97, 0.98, 1));
    c.fill(panel);
    c.restoreGState();
    panel.setLineWidth(2);
    c.setStrokeColor(Color(0.25, 0.45, 0.85));
    c.stroke(panel);

    fnd::TextAttributes title;
    title.font = fnd::Font::boldSystemFontOfSize(15);
    title.foregroundColor = fnd::Color{0.1, 0.12, 0.16, 1};
    c.drawText("Groceries", Rect(52, 20, 170, 20), title);
    fnd::TextAttributes amount;
    amount.font = fnd::Font::monospacedDigitSystemFontOfSize(13);
    amount.foregroundColor = fnd::Color{0.75, 0.2, 0.2, 1};
    amount.paragraphStyle = fnd::ParagraphStyle{fnd::TextAlignment::Right};
    c.drawText("-1,250.40", Rect(52, 22, 166, 20), amount);
    fnd::TextAttributes note;
    note.font = fnd::Font("HelveticaNeue-CondensedBold", 11);
    note.foregroundColor = fnd::Color{0.45, 0.48, 0.55, 1};
    c.drawText("Weekly shopping at the market, paid by card", Rect(20, 74, 165, 30), note);

    Path separator;
    separator.moveTo({20, 62});
    separator.lineTo({220, 62});
    separator.setLineWidth(1);
    separator.setLineDash({6, 3}, 0);
    c.setStrokeColor(Color(0.6, 0.62, 0.68));
    c.stroke(separator);

    auto picture = badge();
    c.drawImageInRect(*picture, Rect(20, 18, 24, 24));
    auto pointer = arrow();
    auto turned = Image::imageWithImage(*pointer, pointer->scale(), ImageOrientation::Right)
                      ->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
    c.drawImageInRect(*turned, Rect(198, 78, 16, 16), Color(0.25, 0.45, 0.85));
    return c.makeImage();
}

TEST(ContextGoldenTest, CardMatchesItsGoldenPicture) {
    auto image = drawCard();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 480);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/graphics/testing/goldens/Card.png")));
}

TEST(ContextGoldenTest, GoldenComparisonCatchesAChange) {
    auto image = drawCard();
    auto context = Context::createBitmap({240, 120}, 2);
    context->drawImageInRect(*image, Rect(0, 0, 240, 120));
    context->setFillColor(Color(1, 0, 0));
    context->fillRect(Rect(100, 40, 20, 20));  // 1,600 pixels of 57,600 change
    auto changed = context->makeImage();
    testing::ImageDifference d = testing::compareImages(*changed, *image, 8);
    EXPECT_TRUE(d.sameSize);
    EXPECT_GE(d.differingPixels, 1600);
    EXPECT_EQ(testing::compareImages(*image, *drawCard(), 0).differingPixels, 0);
    EXPECT_FALSE(testing::compareImages(*image, *Image::imageWithPixels(1, 1, {{}}), 8).sameSize);
}

// A change gathered in one place fails even when it is far under the whole-picture share (a
// missing glyph or icon); the same number of pixels scattered thinly, as font and anti-aliasing
// differences are, passes.
TEST(ContextGoldenTest, GoldenComparisonCatchesASmallGatheredChange) {
    auto image = drawCard();
    ASSERT_TRUE(image);
    const int w = image->pixelWidth();
    const int h = image->pixelHeight();
    const auto golden = cg::testing::sourcePath("platform/graphics/testing/goldens/Card.png");
    const auto withPixels = [&](auto change) {
        std::vector<Pixel> pixels;
        pixels.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Pixel p = image->pixelAt(x, y);
                if (change(x, y)) {
                    p = Pixel{uint8_t(p.red ^ 0x80), uint8_t(p.green ^ 0x80),
                              uint8_t(p.blue ^ 0x80), p.alpha};
                }
                pixels.push_back(p);
            }
        }
        return Image::imageWithPixels(w, h, pixels);
    };
    // 64 pixels: an eighth of what the whole-picture share allows on this card.
    const auto gathered = withPixels([](int x, int y) {
        return x >= 304 && x < 312 && y >= 100 && y < 108;
    });
    const auto scattered = withPixels([](int x, int y) {
        return x % 40 == 7 && y % 30 == 11;
    });
    const auto gatheredDifference = testing::compareImages(*gathered, *image, 8);
    const auto scatteredDifference = testing::compareImages(*scattered, *image, 8);
    EXPECT_EQ(gatheredDifference.differingPixels, 64);
    EXPECT_EQ(scatteredDifference.differingPixels, 12 * 8);
    EXPECT_EQ(gatheredDifference.worstTileX, 304);
    EXPECT_EQ(gatheredDifference.worstTileY, 96);
    EXPECT_DOUBLE_EQ(gatheredDifference.worstTileFraction(), 0.25);
    EXPECT_DOUBLE_EQ(scatteredDifference.worstTileFraction(), 1.0 / 256);

    EXPECT_TRUE(cg::testing::matchesGolden(*image, golden));
    EXPECT_TRUE(cg::testing::matchesGolden(*scattered, golden));
    const auto failure = cg::testing::matchesGolden(*gathered, golden);
    EXPECT_FALSE(failure);
    EXPECT_NE(std::string(failure.message()).find("tile at (304, 96)"), std::string::npos)
        << failure.message();
}

}  // namespace
}  // namespace cg
