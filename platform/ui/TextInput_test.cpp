#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace ui {
namespace {

// Text fields and text views: typing against setting from code.
class TextInputTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
    testing::NotificationRecorder recorder_{
        kTextFieldTextDidChangeNotification, kTextViewTextDidChangeNotification,
        kTextFieldTextDidBeginEditingNotification, kTextFieldTextDidEndEditingNotification};
};

TEST_F(TextInputTest, TypingPostsTextDidChangeButSettingDoesNot) {
    auto field = create<TextField>();
    auto textView = create<TextView>();
    field->setText("abc");
    textView->setText("abc");
    EXPECT_TRUE(recorder_.notifications().empty());

    field->insertText("d");
    field->deleteBackward();
    field->deleteBackward();
    textView->insertText("\u00e9");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(textView->text(), "abc\u00e9");
    textView->deleteBackward();
    EXPECT_EQ(textView->text(), "abc");
    EXPECT_EQ(recorder_.names(),
              (std::vector<std::string>{
                  kTextFieldTextDidChangeNotification, kTextFieldTextDidChangeNotification,
                  kTextFieldTextDidChangeNotification, kTextViewTextDidChangeNotification,
                  kTextViewTextDidChangeNotification}));
    EXPECT_EQ(recorder_.notifications().front().object, field);
    EXPECT_EQ(recorder_.notifications().back().object, textView);

    // Deleting from an empty text changes nothing and says nothing.
    recorder_.clear();
    auto empty = create<TextField>();
    empty->deleteBackward();
    EXPECT_TRUE(recorder_.notifications().empty());
}

TEST_F(TextInputTest, EditingBeginsAndEndsWithFirstResponderStatus) {
    auto window = create<Window>();
    auto field = create<TextField>();
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    field->setEnabled(false);
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_EQ(recorder_.names(),
              (std::vector<std::string>{kTextFieldTextDidBeginEditingNotification,
                                        kTextFieldTextDidEndEditingNotification}));
}

TEST_F(TextInputTest, LeftViewTakesRoomFromTheTextWhenShown) {
    auto field = create<TextField>(fnd::Rect(0, 0, 200, 36));
    auto icon = create<View>(fnd::Rect(0, 0, 28, 20));
    field->setLeftView(icon);
    field->layoutIfNeeded();
    EXPECT_TRUE(icon->isHidden());
    EXPECT_EQ(field->textRectForBounds(field->bounds()).origin.x, 0);

    field->setLeftViewMode(TextFieldViewMode::Always);
    field->layoutIfNeeded();
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->frame(), fnd::Rect(0, 8, 28, 20));
    EXPECT_EQ(field->textRectForBounds(field->bounds()), fnd::Rect(28, 0, 172, 36));
    EXPECT_EQ(icon->superview(), field);
}

}  // namespace
}  // namespace ui
