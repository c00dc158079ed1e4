/*
 * Tests the layout arithmetic on plain rectangles and the drawing by reading pixels back from
 * small bitmaps. Text tests use a fixture that swaps the shared measurer for one with fixed
 * widths, so expected sizes can be worked out by hand and do not depend on installed fonts. Most
 * checks run over tables of cases, with a trace naming the case that failed. Bitmaps are made at
 * scale 1, where a point is a pixel, except in the full opacity test, which uses 2.
 */
#include "platform/widgetkit/ViewLayout.h"

#include <gtest/gtest.h>

#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace wk {
namespace {

// Failures are reported at these lines and not at the caller's, so callers that loop over cases
// need SCOPED_TRACE to show which one failed.
void expectRect(const fnd::Rect& actual, const fnd::Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(ViewLayoutTest, StacksPlaceChildrenInTurnAndShareTheFreeLengthAmongSpacers) {
    struct Case {
        const char* name;
        Axis axis;
        fnd::Rect bounds;
        std::vector<StackChild> children;
        double spacing;
        Alignment alignment;
        std::vector<fnd::Rect> frames;
    };
    // In the first case 138 less 109 of children and three gaps of 2 leaves 23 for the spacer, and
    // the frames start at 16, 87, 112 and 134. In the second the spacers split 100 - 20 into 40
    // each, and having no cross length they sit on the centre line at 20. In the third the free
    // length is -10, so the spacer takes its minimum of 16 and the last child ends at 56, past the
    // bounds of 30.
    const Case cases[] = {
        {"ring, spacer and three texts, leading",
         Axis::vertical,
         {16, 16, 138, 138},
         {StackChild::fixed({69, 69}, Axis::vertical), StackChild::spacer(),
          StackChild::fixed({80, 20}, Axis::vertical), StackChild::fixed({60, 20}, Axis::vertical)},
         2,
         Alignment::leading,
         {{16, 16, 69, 69}, {16, 87, 0, 23}, {16, 112, 80, 20}, {16, 134, 60, 20}}},
        {"two spacers share equally, centred across",
         Axis::horizontal,
         {0, 0, 100, 40},
         {StackChild::spacer(), StackChild::fixed({20, 10}, Axis::horizontal),
          StackChild::spacer()},
         0,
         Alignment::center,
         {{0, 20, 40, 0}, {40, 15, 20, 10}, {60, 20, 40, 0}}},
        {"no room left: the spacer keeps its minimum",
         Axis::vertical,
         {0, 0, 50, 30},
         {StackChild::fixed({10, 20}, Axis::vertical), StackChild::spacer(16),
          StackChild::fixed({10, 20}, Axis::vertical)},
         0,
         Alignment::trailing,
         {{40, 0, 10, 20}, {50, 20, 0, 16}, {40, 36, 10, 20}}},
        {"without spacers the stack starts at the start",
         Axis::vertical,
         {0, 0, 50, 100},
         {StackChild::fixed({10, 20}, Axis::vertical), StackChild::fixed({30, 20}, Axis::vertical)},
         kDefaultSpacing,
         Alignment::leading,
         {{0, 0, 10, 20}, {0, 28, 30, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = layoutStack(c.axis, c.bounds, c.children, c.spacing, c.alignment);
        // Stops before the loop, which indexes both vectors by the same counter.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            expectRect(frames[i], c.frames[i]);
        }
    }
}

// layoutText asks for the shared measurer on each call, so replacing it in SetUp is enough to
// reach the code under test. The replacement is shared state and would affect later tests, so
// TearDown puts the old one back; it also runs when an assertion ends a test early.
class ViewLayoutTextTest : public ::testing::Test {
protected:
    // Every character half its point size wide and lines 1.2 times the size, on any machine.
    void SetUp() override {
        // Must be read before the replacement is set, or TearDown would restore the fake one.
        saved_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
    }
    void TearDown() override { fnd::TextMeasurer::setShared(saved_); }

    std::shared_ptr<const fnd::TextMeasurer> saved_;
};

TEST_F(ViewLayoutTextTest, TextTakesTheLargestScaleThatFitsThenTruncatesAtTheMinimum) {
    // Worked by hand from the fixed widths. Ten characters at 20 points take 100, so a width of 60
    // needs scale 0.6, and a width of 40 would need 0.4, below the minimum of 0.5: the text is
    // truncated there, with its measured 50 cut to 40. In the last row two words of 45 points fit
    // on a line at half size, so five words need three lines; two are kept, giving 45 × 24.
    struct Case {
        const char* text;
        int64_t lineLimit;
        double minimumScale;
        double width;
        double scale;
        bool truncated;
        int64_t lines;
        fnd::Size size;
    };
    // 10 characters of a 20-point font are 100 points wide on one line of 24.
    const Case cases[] = {
        {"ABCDEFGHIJ", 1, 0.5, 100, 1.0, false, 1, {100, 24}},
        {"ABCDEFGHIJ", 1, 0.5, 120, 1.0, false, 1, {100, 24}},
        {"ABCDEFGHIJ", 1, 0.5, 60, 0.6, false, 1, {60, 14.4}},
        {"ABCDEFGHIJ", 1, 0.5, 40, 0.5, true, 1, {40, 12}},
        {"ABCDEFGHIJ", 1, 1.0, 40, 1.0, true, 1, {40, 24}},
        // Two words of 50 points wrap onto two lines of a 60-point width.
        {"ABCD EFGH", 2, 0.5, 60, 1.0, false, 2, {40, 48}},
        {"ABCD EFGH IJKL", 2, 0.5, 60, 0.66, false, 2, {59.4, 31.68}},
        {"ABCD EFGH IJKL MNOP QRST", 2, 0.5, 60, 0.5, true, 2, {45, 24}},
    };
    // A height of 30 keeps two lines of the 20-point font only when they shrink to 0.62.
    {
        // The line limit of 7 plays no part here; the height decides. Two lines take 48 points
        // times the scale, so 30 allows up to 0.625, and the nearest hundredth below is 0.62.
        TextStyle style{fnd::Font("Sans", 20), fnd::Color::black(), 7, 0.5};
        const TextLayout layout = layoutText("ABCD EFGH IJKL", style, 60, 30);
        EXPECT_NEAR(layout.scaleFactor, 0.62, 1e-9);
        EXPECT_EQ(layout.lineCount, 2);
        EXPECT_FALSE(layout.truncated);
        // At half size a word is 20 points wide and two need 45, so a width of 30 holds one word
        // per line. Six lines of 12 are 72 high, well over 30.
        const TextLayout cut = layoutText("ABCD EFGH IJKL MNOP QRST UVWX", style, 30, 30);
        EXPECT_TRUE(cut.truncated);
        EXPECT_EQ(cut.lineCount, 2);  // 12-point lines at half size: two fit in 30
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        TextStyle style{fnd::Font("Sans", 20), fnd::Color::black(), c.lineLimit, c.minimumScale};
        const TextLayout layout = layoutText(c.text, style, c.width);
        EXPECT_NEAR(layout.scaleFactor, c.scale, 1e-9);
        // The returned font is already scaled, so drawing must not apply scaleFactor again.
        EXPECT_NEAR(layout.font.pointSize(), 20 * c.scale, 1e-9);
        EXPECT_EQ(layout.truncated, c.truncated);
        EXPECT_EQ(layout.lineCount, c.lines);
        EXPECT_NEAR(layout.size.width, c.size.width, 1e-6);
        EXPECT_NEAR(layout.size.height, c.size.height, 1e-6);
    }
}

TEST_F(ViewLayoutTextTest, APlaceholderTextIsABarOfItsLineHeightAtAFifthOfItsColour) {
    auto context = cg::Context::createBitmap({100, 40}, 1);
    ASSERT_TRUE(context);
    TextStyle style{fnd::Font("Sans", 20), fnd::Color{1, 0, 0, 1}, 1, 1};
    // A width of 0 means no limit, so the box is the full 80 points of eight characters.
    const TextLayout layout = layoutText("ABCDEFGH", style, 0);
    drawText(*context, layout, {10, 5}, true);
    const auto image = context->makeImage();
    const cg::Pixel inside = image->pixelAt(50, 17);
    // Red is expected at full strength although the bar is faint, so pixelAt must give colour that
    // is not multiplied by alpha; the faintness shows in alpha alone, at about 51.
    EXPECT_EQ(inside.red, 255);
    EXPECT_NEAR(inside.alpha, 0.2 * 255, 1.5);
    // The bar is 80 × 24 from (10, 5): nothing outside it.
    EXPECT_EQ(image->pixelAt(50, 31).alpha, 0);
    EXPECT_EQ(image->pixelAt(93, 17).alpha, 0);
    EXPECT_EQ(image->pixelAt(50, 3).alpha, 0);
}

// The bounding box of a quarter arc reveals both its start and its direction: from three o'clock,
// a quarter run the other way would fill the upper right quadrant, with its top at 0 instead of
// 50.
TEST(ViewLayoutTest, ATrimmedCircleStartsAtItsRightmostPointAndRunsClockwise) {
    const fnd::Rect box(0, 0, 100, 100);
    struct Case {
        double from;
        double to;
        std::optional<fnd::Rect> bounds;
    };
    const Case cases[] = {
        {0, 0.25, fnd::Rect(50, 50, 50, 50)},   // three o'clock to six o'clock
        {0.5, 0.75, fnd::Rect(0, 0, 50, 50)},   // nine o'clock to twelve o'clock
        {0, 1, fnd::Rect(0, 0, 100, 100)},
        {-1, 2, fnd::Rect(0, 0, 100, 100)},     // clamped to the whole circle
        {0.3, 0.3, std::nullopt},
        {1, 1.5, std::nullopt},                 // clamped to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const cg::Path path = trimmedCirclePath(box, c.from, c.to);
        if (!c.bounds) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        ASSERT_FALSE(path.isEmpty());
        const fnd::Rect bounds = path.bounds();
        EXPECT_NEAR(bounds.origin.x, c.bounds->origin.x, 1e-6);
        EXPECT_NEAR(bounds.origin.y, c.bounds->origin.y, 1e-6);
        EXPECT_NEAR(bounds.width(), c.bounds->width(), 1e-6);
        EXPECT_NEAR(bounds.height(), c.bounds->height(), 1e-6);
    }
}

TEST(ViewLayoutTest, AnOpacityGroupLaysDownOverlappingDrawingAsOnePicture) {
    auto context = cg::Context::createBitmap({30, 10}, 1);
    ASSERT_TRUE(context);
    // The squares overlap from x 10 to 20, so pixel 15 lies in both and pixel 5 in the first
    // alone. Equal alpha at the two shows that the opacity was applied once, to the finished
    // group.
    withOpacityGroup(*context, 0.3, [&] {
        context->setFillColor(cg::Color(0, 0, 1, 1));
        context->fillRect({0, 0, 20, 10});
        context->fillRect({10, 0, 20, 10});
    });
    const auto image = context->makeImage();
    // Drawn one by one at 0.3 the overlap would reach 0.51.
    EXPECT_NEAR(image->pixelAt(15, 5).alpha, 0.3 * 255, 1.5);
    EXPECT_NEAR(image->pixelAt(5, 5).alpha, 0.3 * 255, 1.5);
}

// At full opacity the group is left out: what it draws must be what a group would lay down.
TEST(ViewLayoutTest, AGroupAtFullOpacityDrawsAsALayerWould) {
    // The two colours are translucent and overlap, so a difference in how they are blended would
    // show.
    const auto drawing = [](cg::Context& context) {
        context.setFillColor(cg::Color(0, 0, 1, 0.5));
        context.fillRect({0, 0, 20, 10});
        context.setFillColor(cg::Color(1, 0, 0, 0.6));
        context.fillRect({10, 0, 20, 10});
    };
    auto grouped = cg::Context::createBitmap({30, 10}, 2);
    auto layered = cg::Context::createBitmap({30, 10}, 2);
    ASSERT_TRUE(grouped && layered);
    // The backdrop covers the top half only, so the comparison is made both over existing colour
    // and over an empty canvas.
    for (auto* context : {grouped.get(), layered.get()}) {
        context->setFillColor(cg::Color(0, 1, 0, 0.4));
        context->fillRect({0, 0, 30, 5});
    }
    withOpacityGroup(*grouped, 1, [&] { drawing(*grouped); });
    layered->beginTransparencyLayer();
    drawing(*layered);
    layered->endTransparencyLayer();
    const auto a = grouped->makeImage();
    const auto b = layered->makeImage();
    // At scale 2 the 30 × 10 canvas has 60 × 20 pixels. Steps of 3 still land in each band of the
    // drawing, with and without the backdrop. A difference of 1 is allowed because the two ways
    // round at different points.
    for (int y = 0; y < 20; y += 3) {
        for (int x = 0; x < 60; x += 3) {
            const auto p = a->pixelAt(x, y);
            const auto q = b->pixelAt(x, y);
            EXPECT_NEAR(p.red, q.red, 1) << x << "," << y;
            EXPECT_NEAR(p.green, q.green, 1) << x << "," << y;
            EXPECT_NEAR(p.blue, q.blue, 1) << x << "," << y;
            EXPECT_NEAR(p.alpha, q.alpha, 1) << x << "," << y;
        }
    }
}

TEST(ViewLayoutTest, AspectFillCoversTheBoxAndKeepsTheRatio) {
    // The first picture is wider than the box and overhangs left and right. The second is taller:
    // its ratios are 4 and 2, so it becomes 40 × 80 and starts 20 above the box, at -10. The third
    // is empty and gives the box back.
    expectRect(aspectFillRect({100, 50}, {0, 0, 40, 40}), {-20, 0, 80, 40});
    expectRect(aspectFillRect({10, 20}, {10, 10, 40, 40}), {10, -10, 40, 80});
    expectRect(aspectFillRect({0, 0}, {1, 2, 3, 4}), {1, 2, 3, 4});
}

}  // namespace
}  // namespace wk
