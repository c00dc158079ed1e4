#include <gtest/gtest.h>

#include "platform/graphics/Geometry.h"
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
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

// A text field delegate that writes down what it is asked and answers as
// the test sets.
class FieldLog : public TextFieldDelegate {
public:
    std::vector<std::string>* log = nullptr;
    bool begin = true;
    bool end = true;
    bool change = true;
    bool clear = true;
    bool returns = true;
    bool textFieldShouldBeginEditing(TextField&) override {
        log->push_back("shouldBegin");
        return begin;
    }
    void textFieldDidBeginEditing(TextField&) override { log->push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log->push_back("shouldEnd");
        return end;
    }
    void textFieldDidEndEditing(TextField&) override { log->push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(TextField&, const fnd::Range& range,
                                                const std::string& text) override {
        log->push_back("change " + std::to_string(range.location) + "," +
                       std::to_string(range.length) + " \"" + text + "\"");
        return change;
    }
    bool textFieldShouldClear(TextField&) override {
        log->push_back("shouldClear");
        return clear;
    }
    bool textFieldShouldReturn(TextField&) override {
        log->push_back("shouldReturn");
        return returns;
    }
};

class TextFieldDelegateTest : public TextInputTest {
protected:
    void SetUp() override {
        window_ = create<Window>();
        window_->makeKeyAndVisible();
        field_ = create<TextField>(fnd::Rect(20, 100, 300, 36));
        field_->setAccessibilityIdentifier("amount");
        window_->addSubview(field_);
        delegate_->log = &log_;
        field_->setDelegate(delegate_);
        field_->addAction(ControlEvent::EditingDidBegin | ControlEvent::EditingChanged |
                              ControlEvent::EditingDidEnd,
                          [this](Control&) { log_.push_back("event"); });
        recorder_.clear();
    }
    std::vector<std::string> log_;
    std::shared_ptr<FieldLog> delegate_ = std::make_shared<FieldLog>();
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> field_;
};

TEST_F(TextFieldDelegateTest, BeginningAndEndingAskTheDelegate) {
    delegate_->begin = false;
    EXPECT_FALSE(field_->becomeFirstResponder());
    EXPECT_FALSE(field_->isEditing());
    delegate_->begin = true;
    log_.clear();
    // A tap makes the field first responder.
    testing::tap("amount");
    EXPECT_TRUE(field_->isFirstResponder());
    EXPECT_EQ(log_, (std::vector<std::string>{"shouldBegin", "didBegin", "event"}));
    EXPECT_EQ(recorder_.names(),
              std::vector<std::string>{kTextFieldTextDidBeginEditingNotification});

    log_.clear();
    delegate_->end = false;
    EXPECT_FALSE(field_->resignFirstResponder());
    EXPECT_TRUE(field_->isEditing());
    EXPECT_TRUE(window_->endEditing(true));  // forced: it ends though the delegate says no
    EXPECT_FALSE(field_->isEditing());
    EXPECT_EQ(log_, (std::vector<std::string>{"shouldEnd", "shouldEnd", "didEnd", "event"}));
}

TEST_F(TextFieldDelegateTest, TypingAsksFirstAndARefusalChangesNothing) {
    field_->becomeFirstResponder();
    field_->setText("12");
    log_.clear();
    recorder_.clear();
    EXPECT_TRUE(testing::type("3"));
    EXPECT_EQ(field_->text(), "123");
    delegate_->change = false;
    testing::type("4");
    testing::deleteBackward();
    EXPECT_EQ(field_->text(), "123");
    EXPECT_EQ(log_, (std::vector<std::string>{"change 2,0 \"3\"", "event", "change 3,0 \"4\"",
                                              "change 2,1 \"\""}));
    EXPECT_EQ(recorder_.names(), std::vector<std::string>{kTextFieldTextDidChangeNotification});
}

TEST_F(TextFieldDelegateTest, ReturnKeyAndClearButton) {
    field_->becomeFirstResponder();
    field_->setText("15");
    log_.clear();
    // Return is not text; without an end-on-exit action the field stays.
    testing::pressReturn();
    EXPECT_EQ(field_->text(), "15");
    EXPECT_TRUE(field_->isEditing());
    EXPECT_EQ(log_, std::vector<std::string>{"shouldReturn"});

    // With one, it resigns; a delegate answering no keeps both from happening.
    int exits = 0;
    field_->addAction(ControlEvent::EditingDidEndOnExit, [&exits] { ++exits; });
    delegate_->returns = false;
    testing::pressReturn();
    EXPECT_EQ(exits, 0);
    delegate_->returns = true;
    testing::pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field_->isEditing());

    // The clear button shows while editing when asked for, and empties the text.
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    EXPECT_FALSE(field_->isClearButtonVisible());
    field_->becomeFirstResponder();
    EXPECT_TRUE(field_->isClearButtonVisible());
    const fnd::Rect button = field_->clearButtonRectForBounds(field_->bounds());
    EXPECT_EQ(button, fnd::Rect(276, 8.5, 19, 19));
    EXPECT_LE(cg::maxX(field_->textRectForBounds(field_->bounds())), cg::minX(button));
    const fnd::Point onButton = field_->convertPointToView({285, 18}, window_.get());
    delegate_->clear = false;
    testing::tapAt(window_, onButton);
    EXPECT_EQ(field_->text(), "15");
    delegate_->clear = true;
    recorder_.clear();
    testing::advance(1);
    testing::tapAt(window_, onButton);
    EXPECT_EQ(field_->text(), "");
    EXPECT_EQ(recorder_.names(), std::vector<std::string>{kTextFieldTextDidChangeNotification});
}

TEST_F(TextInputTest, TextViewDelegateSeesNewLinesAndChanges) {
    struct Log : TextViewDelegate {
        std::vector<std::string> seen;
        bool textViewShouldChangeTextInRange(TextView&, const fnd::Range&,
                                             const std::string& text) override {
            seen.push_back("should " + text);
            return text != "!";
        }
        void textViewDidChange(TextView& view) override { seen.push_back("did " + view.text()); }
        void scrollViewDidScroll(ScrollView&) override { seen.push_back("scrolled"); }
    };
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto textView = create<TextView>(fnd::Rect(0, 100, 300, 100));
    window->addSubview(textView);
    auto log = std::make_shared<Log>();
    textView->setDelegate(log);
    testing::tap(textView);
    ASSERT_TRUE(textView->isFirstResponder());
    testing::type("a\n!");
    EXPECT_EQ(textView->text(), "a\n");
    textView->setContentOffset({0, 20});  // its delegate is its scroll view's too
    EXPECT_EQ(log->seen, (std::vector<std::string>{"should a", "did a", "should \n", "did a\n",
                                                   "should !", "scrolled"}));
}

TEST_F(TextInputTest, SearchBarAnswersForItsField) {
    struct Log : SearchBarDelegate {
        std::vector<std::string> seen;
        void searchBarTextDidBeginEditing(SearchBar&) override { seen.push_back("begin"); }
        void searchBarTextDidChange(SearchBar&, const std::string& text) override {
            seen.push_back("text " + text);
        }
        void searchBarSearchButtonClicked(SearchBar&) override { seen.push_back("search"); }
        void searchBarCancelButtonClicked(SearchBar&) override { seen.push_back("cancel"); }
        void searchBarTextDidEndEditing(SearchBar&) override { seen.push_back("end"); }
    };
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto bar = create<SearchBar>(fnd::Rect(0, 50, 375, 56));
    window->addSubview(bar);
    auto log = std::make_shared<Log>();
    bar->setDelegate(log);
    bar->setShowsCancelButton(true);
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    testing::type("tax");
    testing::pressReturn();
    EXPECT_TRUE(bar->isFirstResponder());  // the search key does not end editing by itself
    testing::tap(bar->cancelButton());
    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_EQ(log->seen, (std::vector<std::string>{"begin", "text t", "text ta", "text tax",
                                                   "search", "cancel", "end"}));
}

}  // namespace
}  // namespace ui
