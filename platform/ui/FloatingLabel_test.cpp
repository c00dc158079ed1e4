#include <gtest/gtest.h>

#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

const cg::Color kFloatingInactive(0.5, 0.5, 0.5, 1);
const cg::Color kFloatingActive(0.1, 0.4, 0.9, 1);

class FloatingLabelTest : public ::testing::Test {
protected:
    FloatingLabelTest() {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
    }
    double labelHeight(const fnd::Font& font) const {
        return std::ceil(fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight);
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
};

// The placeholder rises into the label once there is text, and the text
// moves under it; the label's colour follows editing.
TEST_F(FloatingLabelTest, FieldLabelRisesWithTextAndColoursByEditing) {
    auto field = create<FloatingLabelTextField>(fnd::Rect(10, 10, 200, 44));
    field->setPlaceholder("E-mail");
    field->setFloatingLabelTextColor(kFloatingInactive);
    field->setFloatingLabelActiveTextColor(kFloatingActive);
    window_->addSubview(field);
    window_->layoutIfNeeded();
    const auto& label = field->floatingLabel();
    EXPECT_TRUE(label->isHidden());
    const fnd::Rect plain = field->textRectForBounds(field->bounds());

    ASSERT_TRUE(field->becomeFirstResponder());
    testing::type("a");
    field->layoutIfNeeded();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "E-mail");
    EXPECT_EQ(label->textColor(), kFloatingActive);
    EXPECT_DOUBLE_EQ(label->frame().origin.y, 0);
    const fnd::Rect lowered = field->textRectForBounds(field->bounds());
    EXPECT_DOUBLE_EQ(lowered.origin.y, plain.origin.y + labelHeight(field->floatingLabelFont()));
    EXPECT_DOUBLE_EQ(lowered.origin.y + lowered.size.height, plain.origin.y + plain.size.height);

    field->resignFirstResponder();
    EXPECT_EQ(label->textColor(), kFloatingInactive);
    field->setText("");
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(field->textRectForBounds(field->bounds()), plain);
    // Bytes replaced in place, as a code formatter edits, rise and lower it too.
    field->replaceTextBytes(0, 0, "12");
    EXPECT_FALSE(label->isHidden());
    field->replaceTextBytes(0, 2, "");
    EXPECT_TRUE(label->isHidden());

    // Without a placeholder there is nothing to float.
    field->setPlaceholder("");
    field->setText("x");
    EXPECT_FALSE(field->isFloatingLabelShown());
}

// The text view makes room for its label in its fitting height, and
// draws the placeholder only while it has no text.
TEST_F(FloatingLabelTest, TextViewMakesRoomForTheLabel) {
    auto view = create<FloatingLabelTextView>(fnd::Rect(0, 0, 300, 100));
    view->setPlaceholder("Note");
    window_->addSubview(view);
    const double empty = view->sizeThatFits({300, 10000}).height;
    view->setText("Lunch");
    EXPECT_FALSE(view->floatingLabel()->isHidden());
    const double withText = view->sizeThatFits({300, 10000}).height;
    view->setFloatingLabelFont(fnd::Font::systemFontOfSize(20));
    const double biggerLabel = view->sizeThatFits({300, 10000}).height;
    EXPECT_DOUBLE_EQ(biggerLabel - withText, labelHeight(fnd::Font::systemFontOfSize(20)) -
                                                 labelHeight(fnd::Font::systemFontOfSize(12)));
    EXPECT_GT(withText, empty);
    // Emptying it gives the room back, however often the text changed.
    view->setText("Lunch and dinner");
    view->setText("");
    EXPECT_DOUBLE_EQ(view->sizeThatFits({300, 10000}).height, empty);
    EXPECT_TRUE(view->floatingLabel()->isHidden());
}

}  // namespace
}  // namespace ui
