#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextStyling.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// The fixed-width measurer: each character is half the point size wide and
// a line is 1.2 times the point size high (see FixedWidthTextMeasurer).
class LabelTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(LabelTest, IntrinsicSizeMeasuresTheTextInItsFont) {
    auto label = create<Label>();
    EXPECT_EQ(label->intrinsicContentSize(), (fnd::Size{0, 0}));
    label->setFont(fnd::Font::systemFontOfSize(10));
    label->setText("abcd");
    const fnd::Size one = label->intrinsicContentSize();
    EXPECT_EQ(one.width, 20);
    EXPECT_GT(one.height, 0);

    // Wrapped in a 12-point width: two lines.
    label->setNumberOfLines(0);
    label->setText("ab cd");
    label->setPreferredMaxLayoutWidth(12);
    const fnd::Size two = label->intrinsicContentSize();
    EXPECT_EQ(two.width, 10);
    EXPECT_EQ(two.height, 2 * one.height);
    // At most one line when told so.
    label->setNumberOfLines(1);
    EXPECT_EQ(label->intrinsicContentSize().height, one.height);
}

TEST_F(LabelTest, AttributedTextReplacesThePlainOneAndBack) {
    auto label = create<Label>();
    label->setText("plain");
    fnd::TextAttributes bold;
    bold.font = fnd::Font::boldSystemFontOfSize(20);
    label->setAttributedText(fnd::AttributedString("rich", bold));
    EXPECT_EQ(label->text(), "rich");
    // Its own font wins over the label's.
    EXPECT_EQ(label->textToDraw().attributesAtIndex(0).font, fnd::Font::boldSystemFontOfSize(20));
    label->setText("plain again");
    EXPECT_FALSE(label->attributedText().has_value());
    EXPECT_EQ(label->textToDraw().attributesAtIndex(0).font, label->font());
}

TEST_F(LabelTest, NaturalAlignmentFollowsTheLayoutDirection) {
    auto label = create<Label>();
    label->setText("x");
    auto alignmentOf = [&] {
        return label->textToDraw().attributesAtIndex(0).paragraphStyle->alignment;
    };
    EXPECT_EQ(alignmentOf(), fnd::TextAlignment::Left);
    label->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    EXPECT_EQ(alignmentOf(), fnd::TextAlignment::Right);
    label->setTextAlignment(fnd::TextAlignment::Center);
    EXPECT_EQ(alignmentOf(), fnd::TextAlignment::Center);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Measurements are kept and answered again, but only for the same measurer, text, width and
// line count: a single line cut by a narrow width leaves its natural width to later asks, and
// another measurer or another font measures anew.
TEST(TextStylingMeasureTest, AKeptMeasurementAnswersOnlyTheSameQuestion) {
    const auto previous = fnd::TextMeasurer::shared();
    fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>(0.5));
    fnd::TextAttributes ten;
    ten.font = fnd::Font::systemFontOfSize(10);
    const fnd::AttributedString text("abcdefgh", ten);
    const fnd::Size natural = TextStyling::measure(text, 0, 1);
    EXPECT_EQ(natural.width, 40);
    EXPECT_EQ(TextStyling::measure(text, 0, 1), natural);
    EXPECT_EQ(TextStyling::measure(text, 12.5, 1), (fnd::Size{13, natural.height}));
    EXPECT_EQ(TextStyling::measure(text, 0, 1), natural);
    EXPECT_EQ(TextStyling::measure(text, 100, 1), natural);
    // Asked narrow first, a text is still answered whole after.
    const fnd::AttributedString other("ijklmnop", ten);
    EXPECT_EQ(TextStyling::measure(other, 12.5, 1).width, 13);
    EXPECT_EQ(TextStyling::measure(other, 0, 1), natural);
    // Wrapped at 20 points: two lines of four characters.
    const fnd::AttributedString words("abcd efgh", ten);
    EXPECT_EQ(TextStyling::measure(words, 20, 0), (fnd::Size{20, 2 * natural.height}));
    EXPECT_EQ(TextStyling::measure(words, 0, 0), (fnd::Size{45, natural.height}));

    fnd::TextAttributes twenty;
    twenty.font = fnd::Font::systemFontOfSize(20);
    EXPECT_EQ(TextStyling::measure(fnd::AttributedString("abcdefgh", twenty), 0, 1).width, 80);

    fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>(1.0));
    EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 80);
    fnd::TextMeasurer::setShared(previous);
}

// A fixed-width measurer that counts the lines it is asked to measure.
class CountingMeasurer : public fnd::FixedWidthTextMeasurer {
public:
    explicit CountingMeasurer(double advance) : fnd::FixedWidthTextMeasurer(advance) {}
    fnd::Size sizeOfString(std::string_view text, const fnd::Font& font) const override {
        ++measured;
        return fnd::FixedWidthTextMeasurer::sizeOfString(text, font);
    }
    mutable int measured = 0;
};

// The measurements kept belong to the measurer that took them: a newly registered one measures
// for itself (also one made where a released one lay), one registered again after others is
// answered as it measures, and none is kept alive by what it measured.
TEST(TextStylingMeasureTest, KeptMeasurementsBelongToTheMeasurerThatTookThem) {
    const auto previous = fnd::TextMeasurer::shared();
    fnd::TextAttributes ten;
    ten.font = fnd::Font::systemFontOfSize(10);
    const fnd::AttributedString text("abcdefgh", ten);

    auto half = std::make_shared<CountingMeasurer>(0.5);
    fnd::TextMeasurer::setShared(half);
    EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 40);
    const int first = half->measured;
    EXPECT_GT(first, 0);
    EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 40);
    EXPECT_EQ(half->measured, first) << "asked again, the kept measurement answers";

    const std::weak_ptr<CountingMeasurer> released = half;
    auto whole = std::make_shared<CountingMeasurer>(1.0);
    fnd::TextMeasurer::setShared(whole);
    half.reset();
    EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 80);
    EXPECT_GT(whole->measured, 0);
    EXPECT_TRUE(released.expired()) << "a measurer outlives its registration only by its owners";

    // Measurers made and released in turn, each likely where the one before lay.
    for (const double advance : {0.25, 0.75, 0.25, 0.75}) {
        auto next = std::make_shared<CountingMeasurer>(advance);
        fnd::TextMeasurer::setShared(next);
        EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 80 * advance);
        EXPECT_GT(next->measured, 0);
    }

    fnd::TextMeasurer::setShared(whole);
    EXPECT_EQ(TextStyling::measure(text, 0, 1).width, 80);
    fnd::TextMeasurer::setShared(previous);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The label's pixels as drawn into a bitmap of its bounds at scale 2.
fnd::Data pixelsOf(Label& label) {
    return Renderer::pngOfView(label, 2);
}

struct LabelChange {
    const char* what;
    std::function<void(Label&)> change;
};

// A label keeps the text it laid out for drawing; any change of what is drawn or of the area
// draws anew: each case changes one thing of a label that was drawn before, and its pixels
// must be those of a label made with the change from the start.
TEST(LabelDrawingTest, AChangedTextFontColourOrAreaDrawsAnew) {
    testing::EnvironmentScope scope(Environment::phone(), testing::EnvironmentScope::Measurer::Drawing);
    // Room for the text and 30 points more, so alignment shows.
    const auto made = [] {
        auto label = create<Label>();
        label->setFont(fnd::Font::systemFontOfSize(14));
        label->setTextColor(cg::Color(0.1, 0.2, 0.9, 1));
        label->setText("Rent 1,250.00 and more");
        label->setFrame(fnd::Rect(0, 0, label->intrinsicContentSize().width + 30, 40));
        return label;
    };
    const double width = made()->bounds().width();
    fnd::TextAttributes red;
    red.foregroundColor = fnd::Color{1, 0, 0, 1};
    const std::vector<LabelChange> changes = {
        {"text", [](Label& l) { l.setText("Rent 1,250.01 and more"); }},
        {"attributed text, same letters",
         [red](Label& l) { l.setAttributedText(fnd::AttributedString(l.text(), red)); }},
        {"font", [](Label& l) { l.setFont(fnd::Font::boldSystemFontOfSize(14)); }},
        {"font size", [](Label& l) { l.setFont(fnd::Font::systemFontOfSize(15)); }},
        {"colour", [](Label& l) { l.setTextColor(cg::Color(0.1, 0.2, 0.8, 1)); }},
        {"narrower", [width](Label& l) { l.setFrame(fnd::Rect(0, 0, width - 60, 40)); }},
        {"lower", [width](Label& l) { l.setFrame(fnd::Rect(0, 0, width, 20)); }},
        {"narrower in lines",
         [width](Label& l) {
             l.setNumberOfLines(0);
             l.setFrame(fnd::Rect(0, 0, width - 60, 40));
         }},
        {"alignment", [](Label& l) { l.setTextAlignment(fnd::TextAlignment::Right); }},
        {"disabled", [](Label& l) { l.setEnabled(false); }},
        {"highlighted",
         [](Label& l) {
             l.setHighlightedTextColor(cg::Color(0, 0.6, 0, 1));
             l.setHighlighted(true);
         }},
        {"direction",
         [](Label& l) { l.setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft); }},
    };
    const fnd::Data before = pixelsOf(*made());
    for (const auto& [what, change] : changes) {
        auto drawn = made();
        ASSERT_EQ(pixelsOf(*drawn), before) << what;
        change(*drawn);
        auto fresh = made();
        change(*fresh);
        const fnd::Data expected = pixelsOf(*fresh);
        EXPECT_NE(expected, before) << what << ": the change shows nothing";
        EXPECT_EQ(pixelsOf(*drawn), expected) << what;
        // Drawn again unchanged, and after changing back.
        EXPECT_EQ(pixelsOf(*drawn), expected) << what;
    }
    // Back to where it began: the first pixels again.
    auto label = made();
    const std::string text = label->text();
    pixelsOf(*label);
    label->setText("other");
    pixelsOf(*label);
    label->setText(text);
    EXPECT_EQ(pixelsOf(*label), before);
}

}  // namespace
}  // namespace ui
