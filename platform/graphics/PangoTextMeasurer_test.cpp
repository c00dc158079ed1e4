#include "platform/graphics/PangoTextMeasurer.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/PangoText.h"

namespace cg {
namespace {

// Which faces are installed differs between machines, so these tests hold
// only for any font: widths grow with the text and the size.
// A word too long for its line breaks between two letters with nothing added: each wrapped
// line is as wide as its own letters, with no hyphen drawn at the break.
TEST(PangoTextMeasurerTest, AWordBrokenAcrossLinesGetsNoHyphen) {
    const fnd::Font font = fnd::Font::systemFontOfSize(17);
    const std::string word = "Entertainment";
    PangoTextMeasurer measurer;
    const double whole = measurer.widthOfString(word, font);
    fnd::TextAttributes attributes;
    attributes.font = font;
    pangotext::LayoutHandle layout(pango_layout_new(pangotext::threadContext()));
    pangotext::prepare(layout.get(), fnd::AttributedString(word, attributes), whole * 0.6, 0);
    ASSERT_GE(pango_layout_get_line_count(layout.get()), 2);
    for (int index = 0; index < pango_layout_get_line_count(layout.get()); ++index) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), index);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        const std::string letters = word.substr(static_cast<size_t>(line->start_index),
                                                static_cast<size_t>(line->length));
        SCOPED_TRACE(letters);
        EXPECT_NEAR(double(logical.width) / PANGO_SCALE, measurer.widthOfString(letters, font), 0.5);
    }
}

TEST(PangoTextMeasurerTest, WidthsGrowWithTextAndSize) {
    PangoTextMeasurer measurer;
    fnd::Font font = fnd::Font::systemFontOfSize(12);
    double one = measurer.widthOfString("M", font);
    double many = measurer.widthOfString("MMMMMMMMMM", font);
    EXPECT_GT(one, 0);
    EXPECT_GT(many, one);
    EXPECT_GT(measurer.widthOfString("MMMMMMMMMM", font.fontWithSize(24)), many);
    EXPECT_EQ(measurer.widthOfString("", font), 0);
    EXPECT_GT(measurer.sizeOfString("M", font).height, 0);
}

TEST(PangoTextMeasurerTest, MetricsAreOrderedAndScale) {
    PangoTextMeasurer measurer;
    fnd::FontMetrics small = measurer.metricsForFont(fnd::Font::systemFontOfSize(10));
    fnd::FontMetrics large = measurer.metricsForFont(fnd::Font::systemFontOfSize(20));
    EXPECT_GT(small.capHeight, 0);
    EXPECT_LE(small.capHeight, small.ascender);
    EXPECT_GT(large.capHeight, small.capHeight);
    EXPECT_GT(large.lineHeight, small.lineHeight);
}

TEST(PangoTextMeasurerTest, ServesSeveralThreads) {
    PangoTextMeasurer measurer;
    fnd::Font font = fnd::Font::boldSystemFontOfSize(14);
    double expected = measurer.widthOfString("Balance", font);
    std::vector<std::thread> threads;
    std::vector<double> widths(4);
    for (size_t i = 0; i < widths.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                widths[i] = measurer.widthOfString("Balance", font);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (double w : widths) {
        EXPECT_DOUBLE_EQ(w, expected);
    }
}

TEST(PangoTextMeasurerTest, FontNamesAndFeaturesReachTheFace) {
    PangoTextMeasurer measurer;
    // The condensed bold face is a face of its own, narrower than bold.
    fnd::Font condensed("HelveticaNeue-CondensedBold", 20);
    double bold = measurer.widthOfString("Balance 123", fnd::Font::boldSystemFontOfSize(20));
    double narrow = measurer.widthOfString("Balance 123", condensed);
    EXPECT_LT(narrow, bold * 0.95);
    EXPECT_GT(narrow, bold * 0.7);
    // Feature settings are applied when shaping: without kerning "AV" spreads.
    fnd::Font font = fnd::Font::systemFontOfSize(20);
    EXPECT_GT(measurer.widthOfString("ATAV", font.fontWithFeatureSettings({"kern=0"})),
              measurer.widthOfString("ATAV", font));
    // Tabular digits: every digit has one advance.
    fnd::Font tabular = fnd::Font::monospacedDigitSystemFontOfSize(20);
    EXPECT_TRUE(tabular.hasFeature("tnum"));
    EXPECT_DOUBLE_EQ(measurer.widthOfString("1111", tabular),
                     measurer.widthOfString("0808", tabular));
}

TEST(PangoTextMeasurerTest, DocumentFacesAreTheInterfaceFamily) {
    PangoTextMeasurer measurer;
    const std::string text = "Wages 1,234.50";
    // Regular and bold document faces measure exactly as the interface family's faces, not as
    // whatever face the font configuration would substitute for an unknown name.
    EXPECT_DOUBLE_EQ(measurer.widthOfString(text, fnd::Font("HelveticaNeue", 10)),
                     measurer.widthOfString(text, fnd::Font::systemFontOfSize(10)));
    EXPECT_DOUBLE_EQ(measurer.widthOfString(text, fnd::Font("HelveticaNeue-Bold", 10)),
                     measurer.widthOfString(text, fnd::Font::boldSystemFontOfSize(10)));
    EXPECT_GT(measurer.widthOfString(text, fnd::Font("HelveticaNeue-Bold", 10)),
              measurer.widthOfString(text, fnd::Font("HelveticaNeue", 10)));
}

TEST(PangoTextMeasurerTest, WrappedSizeMatchesTheDrawing) {
    PangoTextMeasurer measurer;
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(12);
    fnd::AttributedString text("Groceries and household items this month", attributes);
    double lineHeight = measurer.metricsForFont(*attributes.font).lineHeight;
    fnd::Size oneLine = measurer.sizeOfAttributedString(text, 0);
    EXPECT_NEAR(oneLine.height, lineHeight, 0.5);
    fnd::Size wrapped = measurer.sizeOfAttributedString(text, 80);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GE(wrapped.height, 3 * lineHeight - 0.5);

    // The drawing of the same text in the same width ends on the last
    // measured line.
    auto context = Context::createBitmap({80, 200}, 1);
    context->drawText(text, fnd::Rect(0, 0, 80, 200));
    auto image = context->makeImage();
    int bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (image->pixelAt(x, y).alpha > 0) {
                bottom = y;
            }
        }
    }
    EXPECT_LT(bottom, wrapped.height);
    EXPECT_GT(bottom, wrapped.height - lineHeight);

    // Shrinking to fit one line of 200 points.
    fnd::StringDrawingContext shrink{0.5};
    fnd::Rect fitted = measurer.boundingRectWithSize(
        text, {200, lineHeight + 1}, fnd::kStringDrawingUsesLineFragmentOrigin, &shrink);
    EXPECT_LT(shrink.actualScaleFactor, 1);
    EXPECT_GE(shrink.actualScaleFactor, 0.5);
    EXPECT_LE(fitted.size.width, 200);
    EXPECT_GT(fitted.size.width, 190);
}

}  // namespace
}  // namespace cg
