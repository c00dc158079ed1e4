#include "platform/ui/Label.h"

#include <gtest/gtest.h>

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
