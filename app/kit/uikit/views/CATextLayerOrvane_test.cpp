/*
 * Checks the text layer helpers, and the removal of sublayers, against exact numbers. The
 * fixed-width measurer makes every expected size something to work out by hand, and the screen's
 * scale is 3 under the shared fixture. The placement rectangles are tested first on their own,
 * then through the layers that use them, and last come the attributed layers, whose height also
 * depends on the scale.
 */
#include "app/kit/uikit/views/CATextLayerOrvane.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/CALayerOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TextLayer.h"

namespace orv {
namespace {

// The fixed-width measurer: each character is half the point size wide and
// a line 1.2 times the size high. "Sum" in 10 points measures 15 × 12.
const fnd::Font kFont = fnd::Font::systemFontOfSize(10);

class CATextLayerOrvaneTest : public testing::UIKitTest {};

TEST_F(CATextLayerOrvaneTest, PlacesTheMeasuredTextInTheFrame) {
    const fnd::Rect frame(100, 200, 60, 40);
    struct Case {
        int64_t horizontal;
        int64_t vertical;
        fnd::Rect expected;
    };
    using L = CATextLayerOrvane;
    // The frame spans x 100 to 160 and y 200 to 240, and the text is 15 × 12. Centred gives 130 −
    // 7.5 = 122.5 and 220 − 6 = 214, right gives 160 − 15 = 145, and bottom gives 240 − 12 = 228.
    // Mixed pairs show that each axis is handled by itself.
    const Case cases[] = {
        {L::kPlaceCenter, L::kPlaceCenter, {122.5, 214, 15, 12}},
        {L::kPlaceFull, L::kPlaceFull, frame},
        {L::kPlaceLeft, L::kPlaceBottom, {100, 228, 15, 12}},
        {L::kPlaceRight, L::kPlaceTop, {145, 200, 15, 12}},
        {L::kPlaceFull, L::kPlaceCenter, {100, 214, 60, 12}},
        {L::kPlaceCenter, L::kPlaceFull, {122.5, 200, 15, 40}},
        {7, -1, {0, 0, 15, 12}},  // unknown numbers: where measuring put it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.horizontal) + "/" + std::to_string(c.vertical));
        EXPECT_EQ(CATextLayerOrvane::calcStringBoundsForFrame(frame, "Sum", kFont, c.horizontal,
                                                              c.vertical),
                  c.expected);
    }
}

TEST_F(CATextLayerOrvaneTest, MeasuresWithinTheFrameAndRoundsOut) {
    // Nine characters are 40.5 points: in a 30-point frame the words wrap.
    const fnd::Rect placed = CATextLayerOrvane::calcStringBoundsForFrame(
        {0, 0, 30, 100}, "Total sum", fnd::Font::systemFontOfSize(9), CATextLayerOrvane::kPlaceLeft,
        CATextLayerOrvane::kPlaceTop);
    // Only an upper bound is checked: "Total" is 22.5 wide, or 27 with the space after it, and the
    // test does not depend on which is counted.
    EXPECT_LE(placed.width(), 30);
    EXPECT_EQ(placed.height(), 22);  // two lines of 10.8, rounded up
}

TEST_F(CATextLayerOrvaneTest, APlainTextLayerTakesItsTextsSize) {
    auto layer = CATextLayerOrvane::textLayerWithText("Sum", kFont, cg::Color(1, 0, 0));
    EXPECT_EQ(layer->frame(), fnd::Rect(0, 0, 15, 12));
    // The scale comes from the fixture's main screen, not from an argument.
    EXPECT_EQ(layer->contentsScale(), 3);
    EXPECT_EQ(layer->fontSize(), 10);
    EXPECT_EQ(layer->font(), kFont);
    EXPECT_EQ(layer->alignmentMode(), ui::TextAlignmentMode::Left);
    EXPECT_EQ(layer->backgroundColor(), cg::Color::clear());
    EXPECT_EQ(layer->foregroundColor(), cg::Color(1, 0, 0));
    EXPECT_EQ(layer->string(), "Sum");
}

TEST_F(CATextLayerOrvaneTest, PlacedLayersMapTheAlignmentNumbers) {
    struct Case {
        int64_t number;
        ui::TextAlignmentMode expected;
    };
    // The last case, 5, has no mapping, so it shows the natural mode that a new layer starts with.
    const Case cases[] = {
        {0, ui::TextAlignmentMode::Left},    {1, ui::TextAlignmentMode::Center},
        {2, ui::TextAlignmentMode::Right},   {3, ui::TextAlignmentMode::Justified},
        {4, ui::TextAlignmentMode::Natural}, {5, ui::TextAlignmentMode::Natural},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto layer = CATextLayerOrvane::textLayerWithFrame({0, 0, 60, 40}, "Sum", kFont,
                                                           cg::Color::black(), c.number, 1, 1);
        EXPECT_EQ(layer->alignmentMode(), c.expected);
        // Centred in 60 × 40: 30 − 7.5 = 22.5 and 20 − 6 = 14. The frame is the same for each
        // alignment number, since alignment acts only inside it.
        EXPECT_EQ(layer->frame(), fnd::Rect(22.5, 14, 15, 12));
        EXPECT_EQ(layer->backgroundColor(), std::nullopt);
    }
}

TEST_F(CATextLayerOrvaneTest, ApplyingTextRecentresAnExistingLayerAndKeepsItsFont) {
    auto layer = CATextLayerOrvane::textLayerAlignmentCenterWithFrame(
        {0, 0, 60, 40}, "Sum", fnd::Font::boldSystemFontOfSize(20), cg::Color::black());
    CATextLayerOrvane::applyTextLayer(*layer, {0, 0, 100, 100}, "Total", kFont, cg::Color(0, 1, 0));
    // "Total" in kFont is 5 × 5 = 25 wide and 12 high, so the origin is (100 − 25) / 2 = 37.5 and
    // (100 − 12) / 2 = 44. The size follows the font passed in, while the layer keeps its bold
    // 20-point font, as the last check shows.
    EXPECT_EQ(layer->frame(), fnd::Rect(37.5, 44, 25, 12));
    EXPECT_EQ(layer->string(), "Total");
    EXPECT_EQ(layer->foregroundColor(), cg::Color(0, 1, 0));
    EXPECT_EQ(layer->font(), fnd::Font::boldSystemFontOfSize(20));
}

TEST_F(CATextLayerOrvaneTest, AttributedLayersLeaveRoomForRoundedLineHeights) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(13);
    const fnd::AttributedString text("Income\nExpense", attributes);
    // Lines of 15.6 points: two of them in 31.2, rounded out to 32. Each
    // full line may gain ceil(15.6) − floor(15.6) = 1 pixel, a third of a
    // point at 3x.
    auto layer =
        CATextLayerOrvane::textLayerWithAttributedText(text, *attributes.font, cg::Color::black());
    // Compared as floats because the added height is worked out in float.
    EXPECT_FLOAT_EQ(static_cast<float>(layer->frame().height()), 32 + 2.0f / 3.0f);
    EXPECT_TRUE(layer->isWrapped());
    EXPECT_EQ(layer->attributedString(), text);
    EXPECT_EQ(layer->alignmentMode(), ui::TextAlignmentMode::Left);

    // A line height of whole points adds nothing.
    auto whole = CATextLayerOrvane::textLayerWithAttributedText(text, kFont, cg::Color::black(),
                                                                fnd::Rect(0, 0, 50, 24));
    // kFont's lines are 12 high, so floor and ceiling are equal and the two lines in 24 add 0.
    EXPECT_EQ(whole->frame(), fnd::Rect(0, 0, 50, 24));

    // Measured within a maximum size: wrapped to its width.
    auto narrow = CATextLayerOrvane::textLayerWithAttributedText(
        text, *attributes.font, cg::Color::black(), fnd::Size{40, 0});
    // "Income" is 6 × 6.5 = 39 wide and fits in 40, but "Expense" is 45.5 and has to break. That
    // makes at least three lines, 46.8 high, hence more than 32. The height of 0 sets no limit.
    EXPECT_LE(narrow->frame().width(), 40);
    EXPECT_GT(narrow->frame().height(), 32);
}

TEST_F(CATextLayerOrvaneTest, RemovingAllSublayers) {
    auto layer = ui::create<ui::Layer>();
    for (int i = 0; i < 3; ++i) {
        layer->addSublayer(ui::create<ui::Layer>());
    }
    // This copy of the shared pointer keeps the sublayer alive after its removal, so its
    // superlayer can still be asked for.
    auto first = layer->sublayers().front();
    CALayerOrvane::removeAllSublayers(*layer);
    EXPECT_TRUE(layer->sublayers().empty());
    EXPECT_EQ(first->superlayer(), nullptr);
}

}  // namespace
}  // namespace orv
