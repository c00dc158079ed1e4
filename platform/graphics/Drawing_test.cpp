#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/testing/GoldenImage.h"

namespace cg {
namespace {

using fnd::Rect;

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

TEST(DrawingTest, CardMatchesItsGoldenPicture) {
    auto image = drawCard();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 480);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/graphics/testing/goldens/Card.png")));
}

TEST(DrawingTest, GoldenComparisonCatchesAChange) {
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

}  // namespace
}  // namespace cg
