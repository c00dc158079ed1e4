/*
 * Drives the shared keyboard through real windows and text fields and checks what it posts, where
 * it lies and where its input goes. Most tests change the first responder, let the run loop go
 * idle when they need the animation's completion, and then compare the recorded notifications with
 * exact frames. The keyboard is one object for the whole process, so each test counts on finding
 * it down with its defaults. Expected numbers follow from the 375 x 812 screen: the keyboard's top
 * is 812 minus its height.
 */
#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace ui {
namespace {

// Gives each test a key window with two plain text fields, so that focus can pass from one to the
// other. Members are destroyed in reverse order, so the fields and window go first and the
// environment scope last.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>();
        // The window has to be key, because typed text goes to the key window's first responder.
        window_->makeKeyAndVisible();
        field_ = create<TextField>(fnd::Rect(10, 100, 200, 36));
        other_ = create<TextField>(fnd::Rect(10, 150, 200, 36));
        window_->addSubview(field_);
        window_->addSubview(other_);
    }

    static fnd::Rect frameAt(const fnd::Notification& n, const char* key) {
        // A missing or malformed frame becomes a rectangle of -1s, which equals none of the
        // expected frames, so the comparison fails with a readable value and no empty optional is
        // dereferenced.
        return keyboardFrameFromValue(n.userInfo[key]).value_or(fnd::Rect(-1, -1, -1, -1));
    }

    testing::EnvironmentScope scope_;  // a 375 x 812 phone with a 34-point bottom inset
    testing::NotificationRecorder recorder_{
        kKeyboardWillShowNotification,        kKeyboardDidShowNotification,
        kKeyboardWillHideNotification,        kKeyboardDidHideNotification,
        kKeyboardWillChangeFrameNotification, kKeyboardDidChangeFrameNotification};
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<TextField> other_;
};

TEST_F(KeyboardTest, ShowingAndHidingPostTheSixNotificationsWithFixedPayloadKeys) {
    // Focus alone is enough to bring the keyboard up; show() is not called.
    ASSERT_TRUE(field_->becomeFirstResponder());
    // The will-notifications come at once, the did-notifications when the
    // keyboard's animation has ended.
    EXPECT_EQ(recorder_.names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                           kKeyboardWillShowNotification}));
    testing::runUntilIdle();
    ASSERT_EQ(recorder_.names(),
              (std::vector<std::string>{
                  kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification,
                  kKeyboardDidChangeFrameNotification, kKeyboardDidShowNotification}));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The height is 260 plus the 34-point inset, 294, so the top edge when up is 812 - 294 = 518.
    // The hidden frame has the same size and starts at the screen's bottom edge.
    const fnd::Rect below(0, 812, 375, 294);
    const fnd::Rect up(0, 518, 375, 294);
    // Both the will- and the did-notifications must carry the whole payload, with the same frames.
    for (const auto& n : recorder_.notifications()) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.object, nullptr);
        EXPECT_EQ(frameAt(n, kKeyboardFrameBeginUserInfoKey), below);
        EXPECT_EQ(frameAt(n, kKeyboardFrameEndUserInfoKey), up);
        EXPECT_EQ(n.userInfo[kKeyboardAnimationDurationUserInfoKey], fnd::Value(0.25));
        // The type is checked apart from the value, since readers expect the curve as an integer
        // and not as a real.
        EXPECT_TRUE(n.userInfo[kKeyboardAnimationCurveUserInfoKey].isInteger());
        EXPECT_EQ(n.userInfo[kKeyboardAnimationCurveUserInfoKey].integerValue(), 7);
        EXPECT_EQ(n.userInfo[kKeyboardIsLocalUserInfoKey], fnd::Value(true));
    }
    // The frame travels as {x, y, w, h}.
    EXPECT_EQ(recorder_.notifications()[1].userInfo[kKeyboardFrameEndUserInfoKey],
              fnd::Value::dictionary({{"x", 0.0}, {"y", 518.0}, {"w", 375.0}, {"h", 294.0}}));
    // The keyboard moves as a view animation of its duration and curve.
    ASSERT_FALSE(AnimationLog::shared().empty());
    EXPECT_EQ(AnimationLog::shared().last().kind, "keyboard");
    EXPECT_EQ(AnimationLog::shared().last().duration, 0.25);
    // The curve sits above the low 16 bits of the options: 7 << 16 is 458752.
    EXPECT_EQ(AnimationLog::shared().last().options, AnimationOptions{7} << 16);

    // Cleared so that the hiding sequence can be compared in full and indexed from 0.
    recorder_.clear();
    ASSERT_TRUE(field_->resignFirstResponder());
    testing::runUntilIdle();
    ASSERT_EQ(recorder_.names(),
              (std::vector<std::string>{
                  kKeyboardWillChangeFrameNotification, kKeyboardWillHideNotification,
                  kKeyboardDidChangeFrameNotification, kKeyboardDidHideNotification}));
    // Hiding runs the same two frames the other way round.
    EXPECT_EQ(frameAt(recorder_.notifications()[1], kKeyboardFrameBeginUserInfoKey), up);
    EXPECT_EQ(frameAt(recorder_.notifications()[1], kKeyboardFrameEndUserInfoKey), below);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, FocusPassingBetweenFieldsKeepsTheKeyboardUp) {
    field_->becomeFirstResponder();
    testing::runUntilIdle();
    recorder_.clear();
    ASSERT_TRUE(other_->becomeFirstResponder());
    testing::runUntilIdle();
    // Both fields want the default 294 points, so the keyboard is asked to come up at the height
    // it already has and posts nothing.
    EXPECT_TRUE(recorder_.names().empty());
    EXPECT_FALSE(field_->isEditing());

    // A field with an input view and a bar above it changes the height.
    auto picker = create<View>(fnd::Rect(0, 0, 375, 216));
    auto bar = create<View>(fnd::Rect(0, 0, 375, 44));
    // Set while the other field has the focus, so the height changes only when this one becomes
    // first responder again.
    field_->setInputView(picker);
    field_->setInputAccessoryView(bar);
    field_->becomeFirstResponder();
    // The run loop has not turned since the focus moved, so only the two will-notifications are
    // there.
    EXPECT_EQ(recorder_.names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                           kKeyboardWillShowNotification}));
    // The change begins at the old height, 294, and not below the screen. The picker's 216 and the
    // bar's 44 make 260, hence an end at 812 - 260 = 552.
    EXPECT_EQ(frameAt(recorder_.notifications()[1], kKeyboardFrameBeginUserInfoKey),
              fnd::Rect(0, 518, 375, 294));
    EXPECT_EQ(frameAt(recorder_.notifications()[1], kKeyboardFrameEndUserInfoKey),
              fnd::Rect(0, 552, 375, 260));
    EXPECT_EQ(Keyboard::shared().frame(), fnd::Rect(0, 552, 375, 260));

    // The keyboard leaves with the field's window.
    recorder_.clear();
    // Taking the field out of the window ends its editing. The last name is the will-hide one
    // because no animation has completed since.
    field_->removeFromSuperview();
    EXPECT_EQ(recorder_.names().back(), kKeyboardWillHideNotification);
}

TEST_F(KeyboardTest, TimedModeHoldsTheDidNotificationsForTheDuration) {
    Animation::setMode(AnimationMode::Timed);
    // Longer than the default 0.25, so the 0.3-second step below would already be too late if the
    // set duration were ignored.
    Keyboard::shared().setAnimationDuration(0.4);
    // Needs no first responder: without a height, show() uses the keyboard's own.
    Keyboard::shared().show();
    testing::runUntilIdle();
    EXPECT_EQ(recorder_.notifications().size(), 2u);
    // 0.3 seconds is short of the 0.4 set, so still only the two will-notifications; the next step
    // brings the total to 0.5 and lets the completion run.
    testing::advance(0.3);
    EXPECT_EQ(recorder_.notifications().size(), 2u);
    testing::advance(0.2);
    EXPECT_EQ(recorder_.names().back(), kKeyboardDidShowNotification);
    // The mode is shared by the whole process and must be put back for later tests. The checks
    // above are all EXPECTs, so a failed one does not skip this line.
    Animation::setMode(AnimationMode::Immediate);
}

TEST_F(KeyboardTest, FramesReadBackOnlyFromFourNumbers) {
    struct Case {
        const char* name;
        fnd::Value value;
        std::optional<fnd::Rect> expected;
    };
    // Each refused case breaks one condition: a key is absent, a part is text, a part is a
    // boolean, or the value is no dictionary at all.
    const Case cases[] = {
        {"frame", keyboardFrameValue(fnd::Rect(1, 2, 3, 4)), fnd::Rect(1, 2, 3, 4)},
        {"integers count", fnd::Value::dictionary({{"x", 0}, {"y", 500}, {"w", 320}, {"h", 300}}),
         fnd::Rect(0, 500, 320, 300)},
        {"missing height", fnd::Value::dictionary({{"x", 0}, {"y", 1}, {"w", 2}}), std::nullopt},
        {"text", fnd::Value::dictionary({{"x", "0"}, {"y", 1}, {"w", 2}, {"h", 3}}), std::nullopt},
        {"bool", fnd::Value::dictionary({{"x", true}, {"y", 1}, {"w", 2}, {"h", 3}}), std::nullopt},
        {"a rectangle's text form", fnd::Value("{{0, 0}, {320, 216}}"), std::nullopt},
        {"nothing", fnd::Value(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyboardFrameFromValue(c.value), c.expected);
    }

    // A scripted notification carries what it is given.
    KeyboardTransition transition;
    // The begin frame and the curve keep their defaults; only the fields set here differ from a
    // plain transition.
    transition.endFrame = fnd::Rect(0, 400, 375, 412);
    transition.duration = 0;
    transition.isLocal = false;
    Keyboard::post(kKeyboardWillShowNotification, transition);
    // Stops the test when nothing was recorded, since front() on an empty list is undefined.
    ASSERT_EQ(recorder_.notifications().size(), 1u);
    const auto& info = recorder_.notifications().front().userInfo;
    EXPECT_EQ(info[kKeyboardAnimationDurationUserInfoKey].doubleValue(), 0);
    EXPECT_EQ(info[kKeyboardIsLocalUserInfoKey], fnd::Value(false));
    // post() is static and touches no keyboard state, so a scripted will-show does not count as
    // the keyboard being up.
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, KeyInputGoesToTheFirstResponderAKeyAtATime) {
    EXPECT_FALSE(Keyboard::shared().type("x"));  // nobody takes key input
    // Records each change the field asks about and allows it, which shows how the text was split
    // up on its way in.
    struct Ranges : TextFieldDelegate {
        std::vector<std::pair<uint64_t, std::string>> asked;
        bool textFieldShouldChangeCharactersInRange(TextField&, const fnd::Range& range,
                                                    const std::string& text) override {
            asked.emplace_back(range.location, text);
            return true;
        }
    };
    auto ranges = std::make_shared<Ranges>();
    field_->setDelegate(ranges);
    field_->becomeFirstResponder();
    // Characters of 1, 3, 4 and 1 UTF-8 bytes, so splitting by byte would give nine insertions
    // where four are expected.
    EXPECT_TRUE(Keyboard::shared().type("a\u20ac\U0001F600b"));
    // Deleting asks the delegate too, as a replacement with empty text at the removed character's
    // position: the last entry, {4, ""}.
    EXPECT_TRUE(Keyboard::shared().deleteBackward());
    EXPECT_EQ(field_->text(), "a\u20ac\U0001F600");
    // Positions count UTF-16 units: the face takes two.
    EXPECT_EQ(ranges->asked, (std::vector<std::pair<uint64_t, std::string>>{
                                 {0, "a"}, {1, "\u20ac"}, {2, "\U0001F600"}, {4, "b"}, {4, ""}}));
    EXPECT_TRUE(other_->text().empty());
}

// A responder's input view shows in its window while the keyboard is up for it, across the
// bottom at the keyboard's height, where a tap reaches its keys; it goes when the focus passes
// to a field without one, and a field that takes it again brings it back.
TEST_F(KeyboardTest, AnInputViewShowsInTheWindowWhileItsResponderIsFirst) {
    auto pad = create<View>(fnd::Rect(0, 0, 375, 200));
    auto key = create<Button>(fnd::Rect(0, 0, 100, 50));
    key->setAccessibilityIdentifier("pad.key");
    int taps = 0;
    // The counter is captured by reference, which works because it lives as long as the test body
    // that taps the key.
    key->addAction(ControlEvent::TouchUpInside, [&taps] { ++taps; });
    pad->addSubview(key);
    field_->setInputView(pad);

    ASSERT_TRUE(field_->becomeFirstResponder());
    testing::runUntilIdle();
    EXPECT_EQ(pad->superview(), window_);
    EXPECT_EQ(Keyboard::shared().hostedInputView(), pad);
    // The view keeps its height of 200 and moves from y 0 to 812 - 200 = 612.
    EXPECT_EQ(pad->frame(), fnd::Rect(0, 612, 375, 200));
    EXPECT_EQ(Keyboard::shared().frame(), fnd::Rect(0, 612, 375, 200));
    EXPECT_EQ(testing::tap("pad.key"), key);
    EXPECT_EQ(taps, 1);

    // The second field has no input view, so the pad leaves while the keyboard stays up at its own
    // height.
    ASSERT_TRUE(other_->becomeFirstResponder());
    testing::runUntilIdle();
    EXPECT_EQ(pad->superview(), nullptr);
    EXPECT_EQ(testing::findView("pad.key"), nullptr);
    EXPECT_TRUE(Keyboard::shared().isVisible());

    ASSERT_TRUE(field_->becomeFirstResponder());
    // Checked without running the loop: the view is added during the focus change and does not
    // wait for the animation.
    EXPECT_EQ(pad->superview(), window_);
    ASSERT_TRUE(field_->resignFirstResponder());
    testing::runUntilIdle();
    EXPECT_EQ(pad->superview(), nullptr);
    EXPECT_EQ(Keyboard::shared().hostedInputView(), nullptr);

    // A view docked elsewhere meanwhile is not taken from its new place.
    auto dock = create<View>(fnd::Rect(0, 0, 375, 400));
    window_->addSubview(dock);
    ASSERT_TRUE(field_->becomeFirstResponder());
    // Adding the pad to the dock moves it out of the window. Its superview is then a plain view
    // and not a window, which is how the keyboard knows to leave it alone.
    dock->addSubview(pad);
    ASSERT_TRUE(field_->resignFirstResponder());
    EXPECT_EQ(pad->superview(), dock);
}

// With a physical keyboard present, the keyboard area comes up only for a field with a keypad
// of its own, which shows and takes taps as on the phone; a plain field brings up nothing and
// posts nothing, and focus moving to it takes the keypad down.
TEST_F(KeyboardTest, WithAPhysicalKeyboardOnlyAFieldsOwnKeypadComesUp) {
    Keyboard::shared().setShowsOnlyInputViews(true);
    auto pad = create<View>(fnd::Rect(0, 0, 375, 200));
    field_->setInputView(pad);

    // A plain field now counts as one the keyboard hides for. As it is already down, hiding posts
    // nothing.
    ASSERT_TRUE(other_->becomeFirstResponder());
    testing::runUntilIdle();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_TRUE(recorder_.notifications().empty());

    ASSERT_TRUE(field_->becomeFirstResponder());
    testing::runUntilIdle();
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(pad->superview(), window_);
    EXPECT_EQ(Keyboard::shared().frame(), fnd::Rect(0, 612, 375, 200));

    // The same focus change that left the keyboard up in the test above takes it down here,
    // because of the setting.
    ASSERT_TRUE(other_->becomeFirstResponder());
    testing::runUntilIdle();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(pad->superview(), nullptr);
    // Typing still reaches the plain field.
    EXPECT_TRUE(Keyboard::shared().type("12"));
    // Input depends on the first responder and not on a visible keyboard. The digits arrive as two
    // separate insertions.
    EXPECT_EQ(other_->text(), "12");
}

TEST_F(KeyboardTest, InputClicksAreCountedUntilReset) {
    // Holds only if clicks from earlier tests have been cleared, as the count belongs to the
    // shared keyboard.
    EXPECT_EQ(Keyboard::shared().inputClickCount(), 0);
    Keyboard::shared().playInputClick();
    Keyboard::shared().playInputClick();
    EXPECT_EQ(Keyboard::shared().inputClickCount(), 2);
    Keyboard::shared().reset();
    EXPECT_EQ(Keyboard::shared().inputClickCount(), 0);
}

}  // namespace
}  // namespace ui
