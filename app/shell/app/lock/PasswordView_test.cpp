/*
 * Drives the password entry in a window under phone and tablet environments, with key taps, typed
 * text and steps of simulated time. The fixture hosts the entry and its keypad in one root view
 * and records what the two handlers report, so tests compare frames, filled places and handler
 * calls. The environment has to be set before makeEntry, which reads the screen size and builds
 * the view from it. The last test needs none of this and checks a PasswordTextField on its own.
 */
#include "app/shell/app/lock/PasswordView.h"

#include <gtest/gtest.h>

#include "app/shell/app/lock/LockScreens.h"
#include "app/shell/app/lock/PasscodeKeyboard.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// A bottom inset above 0 also selects the taller top inset and status bar, 44 instead of 20, so
// the values describe one consistent phone.
ui::Environment lockPhone(double width, double height, double bottomInset) {
    ui::Environment environment = ui::Environment::phone();
    environment.screenSize = {width, height};
    environment.safeAreaInsets = {bottomInset > 0 ? 44.0 : 20.0, 0, bottomInset, 0};
    environment.statusBarHeight = bottomInset > 0 ? 44 : 20;
    return environment;
}

class PasswordViewTest : public testing::UIKitTest {
protected:
    // Registration happens in the constructor, so it is done before any test body calls makeEntry.
    PasswordViewTest() { LockScreens::registerServices(); }

    // An entry view in a full-screen window, its keypad hosted by the window's root view.
    void makeEntry(bool simple) {
        const auto size = ui::Environment::current().screenSize;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        host_ = ui::create<ui::View>(window_->bounds());
        window_->addSubview(host_);
        window_->makeKeyAndVisible();
        entry_ = PasswordView::loadFromNib();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(entry_);
        entry_->setFrame(fnd::Rect(15, 120, size.width - 30, 46));
        host_->addSubview(entry_);
        entry_->setViewForKeyboard(host_);
        entry_->setIsSimple(simple);
        entry_->resetTextFields();
        // The handlers are set after the mode and the reset, so nothing done during set-up is
        // recorded as input.
        entry_->setValidateHandler([this](const std::string& text) { validated_.push_back(text); });
        entry_->setEnterPasswordLetterHandler([this] { ++letters_; });
        window_->layoutIfNeeded();
    }
    void press(const std::string& key) { ASSERT_TRUE(ui::testing::tap("keypad." + key)) << key; }
    // Reads the secure flag of each place, which is what marks it as filled; the text of a place
    // stays the same dash.
    std::vector<bool> filledPlaces() const {
        std::vector<bool> filled;
        for (size_t i = 0; i < 4; ++i) {
            filled.push_back(entry_->digitTextField(i)->isSecureTextEntry());
        }
        return filled;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> host_;
    std::shared_ptr<PasswordView> entry_;
    std::vector<std::string> validated_;
    int letters_ = 0;
};

TEST_F(PasswordViewTest, KeypadHeightFollowsTheScreenWidthAndTheHomeIndicator) {
    struct Case {
        const char* name;
        ui::Environment environment;
        fnd::Size expected;
    };
    // 320 is not above the limit of 320, so it uses 320 * 0.75 = 240. The wider phones round width
    // * 0.69 and add the inset: 258.75 becomes 259 and 259 + 34 = 293, while 285.66 becomes 286.
    // The tablet height is fixed.
    const Case cases[] = {
        {"320 wide, no inset", lockPhone(320, 568, 0), {320, 240}},
        {"375 wide, inset 34", lockPhone(375, 812, 34), {375, 293}},
        {"414 wide, inset 34", lockPhone(414, 896, 34), {414, 34 + 286}},
        {"tablet", ui::Environment::pad(), {768, 216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        // Each case builds a new window and entry, because the sizes are taken from the
        // environment just set.
        makeEntry(true);
        const fnd::Rect frame = entry_->keyboardFrame();
        EXPECT_DOUBLE_EQ(frame.width(), c.expected.width);
        EXPECT_DOUBLE_EQ(frame.height(), c.expected.height);
        EXPECT_DOUBLE_EQ(frame.origin.y, host_->bounds().height() - c.expected.height);
    }
}

TEST_F(PasswordViewTest, KeypadSlidesInAndTypesAtMostFourDigits) {
    makeEntry(true);
    entry_->beginEditing();
    ui::testing::runUntilIdle();
    auto keyboard = entry_->keyboard();
    ASSERT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->frame(), fnd::Rect(0, 812 - 293, 375, 293));
    // The slide is the latest animation logged, so the last entry belongs to it.
    const auto& slide = ui::AnimationLog::shared().entries().back();
    EXPECT_DOUBLE_EQ(slide.duration, 0.25);

    press("1");
    press("2");
    EXPECT_EQ(filledPlaces(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(letters_, 2);
    press("3");
    press("4");
    // A fifth digit is ignored: the text stays at four and nothing is reported again.
    press("5");
    EXPECT_EQ(keyboard->text(), "1234");
    EXPECT_EQ(filledPlaces(), (std::vector<bool>{true, true, true, true}));
    // Only the first three digits ran the letter handler; the fourth started the delayed check
    // instead.
    EXPECT_EQ(letters_, 3);

    // The entry is checked once, 0.15 s after the fourth digit.
    ui::testing::advance(0.14);
    EXPECT_TRUE(validated_.empty());
    // Together the two steps reach the delay of 0.15 s, so the check has to fire here and not
    // before.
    ui::testing::advance(0.01);
    EXPECT_EQ(validated_, (std::vector<std::string>{"1234"}));
    ui::testing::advance(1);
    EXPECT_EQ(validated_.size(), 1u);

    entry_->resetTextFields();
    EXPECT_EQ(keyboard->text(), "");
    EXPECT_EQ(filledPlaces(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(PasswordViewTest, DeleteOnAnEmptyKeypadCallsNothing) {
    makeEntry(true);
    entry_->beginEditing();
    ui::testing::runUntilIdle();
    int changes = 0;
    // This replaces the handler the view installed, so in this test the keypad's changes no longer
    // reach the view and are only counted.
    entry_->keyboard()->setChangeHandler([&](const std::string&) { ++changes; });
    press("delete");
    EXPECT_EQ(changes, 0);
    press("7");
    press("delete");
    // One change comes from typing 7 and one from deleting it; the earlier delete on the empty
    // keypad added none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(entry_->keyboard()->text(), "");
    // Tags outside the keys do nothing either.
    entry_->keyboard()->buttonClick(-1);
    EXPECT_EQ(changes, 2);
}

TEST_F(PasswordViewTest, FreeEntryShowsOKWithTextAndRefusesLineBreaks) {
    makeEntry(false);
    auto field = entry_->passcodeTextField();
    auto ok = entry_->OKButton();
    EXPECT_FALSE(entry_->keyboard()->isVisible());
    EXPECT_TRUE(ok->isHidden());
    EXPECT_DOUBLE_EQ(entry_->leftConstraint(), 15);
    // The button touches the right edge, so the margin is its width of 60 plus a gap of 5.
    EXPECT_DOUBLE_EQ(entry_->rightConstraint(), PasswordView::kOKButtonWidth + 5);

    // Return on an empty field submits nothing.
    EXPECT_TRUE(entry_->textFieldShouldReturn(*field));
    EXPECT_TRUE(validated_.empty());

    entry_->beginEditing();
    ASSERT_TRUE(ui::testing::type("auth.password.field", "pass"));
    EXPECT_FALSE(ok->isHidden());
    // The delegate is asked directly here, with an empty range at the end of "pass", so the
    // refusal itself is checked and not just its effect on the field.
    EXPECT_FALSE(entry_->textFieldShouldChangeCharactersInRange(*field, fnd::Range{4, 0}, "\n"));
    EXPECT_EQ(field->text(), "pass");
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_EQ(validated_, (std::vector<std::string>{"pass"}));

    // Deleting all four characters empties the field, which hides the button again.
    ASSERT_TRUE(ui::testing::deleteBackward(4));
    EXPECT_TRUE(ok->isHidden());
}

TEST_F(PasswordViewTest, RightToLeftFreeEntryPutsOKOnTheLeft) {
    ui::Environment environment = ui::Environment::phone();
    environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    // The field's alignment is chosen once, while the view is being loaded, so the direction must
    // be set before makeEntry.
    setEnvironment(environment);
    makeEntry(false);
    EXPECT_EQ(entry_->passcodeTextField()->textAlignment(), fnd::TextAlignment::Right);
    EXPECT_DOUBLE_EQ(entry_->OKButton()->frame().origin.x, 0);
    // The margins are the left-to-right ones swapped: 65 beside the button and 15 on the free
    // side.
    EXPECT_DOUBLE_EQ(entry_->leftConstraint(), PasswordView::kOKButtonWidth + 5);
    EXPECT_DOUBLE_EQ(entry_->rightConstraint(), 15);
    // In simple mode the band is the digit strip, centred.
    entry_->setIsSimple(true);
    // The strip's position is rounded to a whole number, so the margins can differ by 1: an entry
    // 345 wide gets 88 and 87.
    EXPECT_NEAR(entry_->leftConstraint(), entry_->rightConstraint(), 1);
}

TEST_F(PasswordViewTest, ShowHideButtonAppearsWithTextAndTogglesSecureEntry) {
    auto field = ui::create<PasswordTextField>(fnd::Rect(0, 0, 200, 40));
    EXPECT_TRUE(field->isSecureTextEntry());
    // The button's place on the right stays empty until the field has text, and is empty again
    // once the text is cleared.
    EXPECT_EQ(field->rightView(), nullptr);
    field->setText("secret");
    ASSERT_NE(field->rightView(), nullptr);
    EXPECT_EQ(field->rightView()->frame().size, (fnd::Size{35, 35}));
    field->showHideButtonClick();
    EXPECT_FALSE(field->isSecureTextEntry());
    field->showHideButtonClick();
    EXPECT_TRUE(field->isSecureTextEntry());
    field->setEyesColor(cg::Color(1, 0, 0, 1));
    EXPECT_EQ(field->showHideButton()->tintColor(), cg::Color(1, 0, 0, 1));
    field->setText("");
    EXPECT_EQ(field->rightView(), nullptr);
}

}  // namespace
}  // namespace orv
