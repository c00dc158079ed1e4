/*
 * Checks the text layer at two levels: the attributes textToDraw puts together for plain and
 * attributed strings, and the pixels that reach a bitmap when the layer is rendered.
 */
#include "platform/ui/TextLayer.h"

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class TextLayerTest : public ::testing::Test {
protected:
    // A member rather than a local, so the environment is in place before a test body runs and
    // lasts until it ends.
    testing::EnvironmentScope scope_{Environment::phone(),
                                     testing::EnvironmentScope::Measurer::Drawing};
};

TEST_F(TextLayerTest, PlainStringsTakeTheLayersFontSizeColourAndAlignment) {
    auto layer = create<TextLayer>();
    layer->setString("42");
    // The 9 differs from the 14 set next on purpose: the expected bold 14 shows that the face is
    // kept and the size replaced.
    layer->setFont(fnd::Font::boldSystemFontOfSize(9));
    layer->setFontSize(14);
    layer->setForegroundColor(cg::Color(1, 0, 0));
    layer->setAlignmentMode(TextAlignmentMode::Right);
    const auto attributes = layer->textToDraw().attributesAtIndex(0);
    EXPECT_EQ(attributes.font, fnd::Font::boldSystemFontOfSize(14));
    EXPECT_EQ(attributes.foregroundColor, (fnd::Color{1, 0, 0, 1}));
    EXPECT_EQ(attributes.paragraphStyle->alignment, fnd::TextAlignment::Right);
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode, fnd::LineBreakMode::Clipping);
    // textToDraw builds its result on each call, so the change shows in a second call but not in
    // the attributes already taken.
    layer->setWrapped(true);
    EXPECT_EQ(layer->textToDraw().attributesAtIndex(0).paragraphStyle->lineBreakMode,
              fnd::LineBreakMode::WordWrapping);
}

TEST_F(TextLayerTest, AttributedStringsKeepTheirOwnAttributes) {
    auto layer = create<TextLayer>();
    fnd::TextAttributes green;
    green.foregroundColor = fnd::Color{0, 1, 0, 1};
    fnd::AttributedString text("ab", green);
    // The appended part has no colour, so indexes 0 and 1 are green and 2 and 3 must take the
    // layer's.
    text.appendAttributedString(fnd::AttributedString("cd"));
    layer->setAttributedString(text);
    EXPECT_FALSE(layer->string().has_value());
    const auto drawn = layer->textToDraw();
    EXPECT_EQ(drawn.attributesAtIndex(0).foregroundColor, (fnd::Color{0, 1, 0, 1}));
    // The layer's white where the string says nothing.
    EXPECT_EQ(drawn.attributesAtIndex(3).foregroundColor, (fnd::Color{1, 1, 1, 1}));
}

TEST_F(TextLayerTest, DrawsItsTextInItsBounds) {
    auto layer = create<TextLayer>();
    layer->setFrame(fnd::Rect(0, 0, 60, 30));
    layer->setString("WW");
    layer->setFontSize(24);
    layer->setForegroundColor(cg::Color(0, 0, 0));
    // At scale 1 a point is a pixel, so the loops below cover the whole 60 by 30 layer.
    auto context = cg::Context::createBitmap({60, 30}, 1);
    layer->renderInContext(*context);
    auto image = context->makeImage();
    int inked = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Only alpha is read, and only values above 128 count, which leaves out faint glyph
            // edges.
            inked += image->pixelAt(x, y).alpha > 128 ? 1 : 0;
        }
    }
    // A low bar, 30 of 1800 pixels, so the test does not hang on exact glyph shapes.
    EXPECT_GT(inked, 30);
}

}  // namespace
}  // namespace ui
