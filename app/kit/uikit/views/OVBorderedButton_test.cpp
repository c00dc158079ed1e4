/*
 * Tests which look the button shows in each state, and which colours it falls back to when some
 * are unset. Most cases start from a button with normal colours but only a shape for the disabled
 * state, then change state or colours and compare the view's background and the layer's border and
 * radius. The last two cover the shared submit style, on a bordered button and on objects it must
 * skip.
 */
#include "app/kit/uikit/views/OVBorderedButton.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

// Four distinct colours, so a mix-up of background with border, or of normal with disabled, fails
// the comparison.
const cg::Color kNormalBackground(0, 0.5, 0);
const cg::Color kNormalBorder(0, 0, 1);
const cg::Color kDisabledBackground(0.5, 0.5, 0.5);
const cg::Color kDisabledBorder(0.7, 0.7, 0.7);

class OVBorderedButtonTest : public testing::UIKitTest {
protected:
    // The disabled colours are left unset to exercise the fallback, while width and radius differ
    // between the states: 1 and 4 against 2 and 8.
    std::shared_ptr<OVBorderedButton> normalOnly() {
        auto button = ui::create<OVBorderedButton>(fnd::Rect(0, 0, 120, 44));
        button->setNormalBackgroundColor(kNormalBackground);
        button->setNormalBorderColor(kNormalBorder);
        button->setNormalBorderWidth(1);
        button->setNormalCornerRadius(4);
        button->setDisabledBorderWidth(2);
        button->setDisabledCornerRadius(8);
        return button;
    }
    static void expectLook(const OVBorderedButton& button, const cg::Color& background,
                           const cg::Color& border, double width, double radius) {
        EXPECT_EQ(button.backgroundColor(), background);
        EXPECT_EQ(button.layer()->borderColor(), border);
        EXPECT_EQ(button.layer()->borderWidth(), width);
        EXPECT_EQ(button.layer()->cornerRadius(), radius);
    }
};

TEST_F(OVBorderedButtonTest, DisabledWithoutColoursKeepsTheNormalOnesButTakesItsShape) {
    auto button = normalOnly();
    expectLook(*button, kNormalBackground, kNormalBorder, 1, 4);
    button->setEnabled(false);
    expectLook(*button, kNormalBackground, kNormalBorder, 2, 8);

    // The button is still disabled here, so the new colours have to show without another state
    // change.
    button->setDisabledBackgroundColor(kDisabledBackground);
    button->setDisabledBorderColor(kDisabledBorder);
    expectLook(*button, kDisabledBackground, kDisabledBorder, 2, 8);
    button->setEnabled(true);
    expectLook(*button, kNormalBackground, kNormalBorder, 1, 4);
}

TEST_F(OVBorderedButtonTest, SelectedAndHighlightedLookEnabled) {
    auto button = normalOnly();
    button->setDisabledBackgroundColor(kDisabledBackground);
    // Set on the view directly, this colour is not among the stored ones. The next state change
    // must paint the stored normal background over it.
    button->setBackgroundColor(cg::Color(1, 0, 1));  // changed behind its back
    button->setHighlighted(true);
    expectLook(*button, kNormalBackground, kNormalBorder, 1, 4);
    button->setSelected(true);
    expectLook(*button, kNormalBackground, kNormalBorder, 1, 4);
}

TEST_F(OVBorderedButtonTest, WithoutABackgroundColourTheViewsOwnStays) {
    auto button = ui::create<OVBorderedButton>();
    button->setBackgroundColor(cg::Color(1, 1, 0));
    // Setting a radius runs the whole look update, which must not clear the yellow background
    // although no normal background is stored.
    button->setNormalCornerRadius(5);
    button->setEnabled(false);
    EXPECT_EQ(button->backgroundColor(), cg::Color(1, 1, 0));
    EXPECT_EQ(button->layer()->borderColor(), std::nullopt);
}

TEST_F(OVBorderedButtonTest, TheSubmitStyleIsTheRegistrationGreenFadedWhileDisabled) {
    auto button = ui::create<OVBorderedButton>(fnd::Rect(0, 0, 200, 44));
    OVBorderedButton::applySubmitButtonStyle(button);
    const cg::Color green = UIColorOrvane::buttonColorForAwsRegistration();
    EXPECT_EQ(button->normalTitleColor(), cg::Color::white());
    EXPECT_EQ(button->disabledTitleColor(), cg::Color::white());
    EXPECT_EQ(button->backgroundColor(), green);
    EXPECT_EQ(button->layer()->cornerRadius(), 3);
    EXPECT_EQ(button->layer()->borderWidth(), 0);
    EXPECT_EQ(button->layer()->borderColor(), std::nullopt);

    button->setEnabled(false);
    EXPECT_EQ(button->backgroundColor(), green.colorWithAlphaComponent(0.3f));
    // The alpha passes through a float: 0.3f widened to double is about 0.300000012, so it does
    // not equal the double 0.3.
    EXPECT_NE(button->backgroundColor()->alpha(), 0.3);  // single precision
    EXPECT_EQ(button->layer()->cornerRadius(), 3);
    EXPECT_EQ(button->layer()->borderWidth(), 0);
}

TEST_F(OVBorderedButtonTest, TheSubmitStyleLeavesOtherObjectsAlone) {
    auto view = ui::create<ui::View>();
    testing::LogCapture log;
    OVBorderedButton::applySubmitButtonStyle(view);
    // A null object takes the same early return as one of another class.
    OVBorderedButton::applySubmitButtonStyle(nullptr);
    EXPECT_EQ(view->backgroundColor(), std::nullopt);
    EXPECT_TRUE(log.messages().empty());  // the debug message is never written
}

}  // namespace
}  // namespace orv
