/*
 * Drives text fields, text views and the search bar through simulated keys, taps and direct calls,
 * then checks the text, the delegate calls, the control events and the posted notifications. One
 * fixture records notifications; a derived one adds a field in a window whose delegate and control
 * events write to a single log, so a test can compare their order. Logs and recorders collect from
 * the moment they exist, so tests clear them after their preparation and before the step they
 * judge. The later tests follow the layout and display marks that a new text leaves on the field
 * and its superview, and need the window's pending work run first so that old marks do not count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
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
    // Declared before the recorder, so it is constructed first and destroyed last: the recorder's
    // whole life falls inside the scope.
    testing::EnvironmentScope scope_;
    // For text views only the change notification is listed here, while fields are also followed
    // as editing begins and ends.
    testing::NotificationRecorder recorder_{
        kTextFieldTextDidChangeNotification, kTextViewTextDidChangeNotification,
        kTextFieldTextDidBeginEditingNotification, kTextFieldTextDidEndEditingNotification};
};

// Five notifications are expected from five keys: three on the field (abc, abcd, abc, ab) and two
// on the text view. The two setText calls before them must add none.
TEST_F(TextInputTest, TypingPostsTextDidChangeButSettingDoesNot) {
    auto field = create<TextField>();
    auto textView = create<TextView>();
    field->setText("abc");
    textView->setText("abc");
    EXPECT_TRUE(recorder_.notifications().empty());

    // One insertion and two deletions take "abc" to "abcd", back to "abc" and then to "ab", so the
    // second deletion reaches text that was set from code.
    field->insertText("d");
    field->deleteBackward();
    field->deleteBackward();
    // The typed character takes two bytes in UTF-8, so the deletion further down must remove both
    // bytes to get back to "abc".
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
    // The names alone do not tell which control posted. The first record belongs to the field and
    // the last to the text view, as the keys were sent in that order.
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
    // Disabling happens while the field is editing. canBecomeFirstResponder answers isEnabled(),
    // so this blocks a new start but must not stop the field from resigning. The refused start
    // posts nothing, which is why only one begin and one end are recorded.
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
    // A left view alone is not shown, because leftViewMode starts as Never: the icon is hidden and
    // the text still starts at x 0.
    field->setLeftView(icon);
    field->layoutIfNeeded();
    EXPECT_TRUE(icon->isHidden());
    EXPECT_EQ(field->textRectForBounds(field->bounds()).origin.x, 0);

    field->setLeftViewMode(TextFieldViewMode::Always);
    field->layoutIfNeeded();
    EXPECT_FALSE(icon->isHidden());
    // The icon keeps its own size and is centred vertically: (36 - 20) / 2 = 8. The text then
    // starts at the icon's right edge, 28, and keeps 200 - 28 = 172 of the width.
    EXPECT_EQ(icon->frame(), fnd::Rect(0, 8, 28, 20));
    EXPECT_EQ(field->textRectForBounds(field->bounds()), fnd::Rect(28, 0, 172, 36));
    EXPECT_EQ(icon->superview(), field);
}

// A text field delegate that writes down what it is asked and answers as
// the test sets.
class FieldLog : public TextFieldDelegate {
public:
    // Not owned, and written to without a null check, so it must point to a living vector before
    // the field makes its first delegate call. SetUp of the fixture below does this before it
    // hands the delegate over.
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
        // Writes the range as location, then length, then the quoted replacement. Typing "3" after
        // "12" gives: change 2,0 "3". A deletion shows a length above zero and empty quotes.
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

// Puts a field in a visible window and joins its delegate calls and control events in one log. The
// actions capture this fixture, so the field must not send events once the fixture is gone.
class TextFieldDelegateTest : public TextInputTest {
protected:
    void SetUp() override {
        window_ = create<Window>();
        window_->makeKeyAndVisible();
        field_ = create<TextField>(fnd::Rect(20, 100, 300, 36));
        // The name by which a test's tap finds the field.
        field_->setAccessibilityIdentifier("amount");
        window_->addSubview(field_);
        delegate_->log = &log_;
        field_->setDelegate(delegate_);
        // The three events share the entry "event", so the log shows when an event came relative
        // to the delegate calls but not which one it was. EditingDidEndOnExit is left out, and the
        // return key test counts it separately.
        field_->addAction(ControlEvent::EditingDidBegin | ControlEvent::EditingChanged |
                              ControlEvent::EditingDidEnd,
                          [this](Control&) { log_.push_back("event"); });
        recorder_.clear();
    }
    // Declared before the delegate, window and field, so it is destroyed after them and the
    // delegate's raw pointer stays valid throughout their destruction.
    std::vector<std::string> log_;
    // The field holds its delegate weakly, so this pointer is what keeps the delegate alive during
    // a test.
    std::shared_ptr<FieldLog> delegate_ = std::make_shared<FieldLog>();
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> field_;
};

// Checks both refusals. The recorder is not cleared after the refused start, so the single begin
// notification found later also proves that the refusal posted none.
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
    // Two entries of shouldEnd, because the forced end asks as well and merely ignores the answer.
    // The refused attempt adds nothing after its question.
    EXPECT_EQ(log_, (std::vector<std::string>{"shouldEnd", "shouldEnd", "didEnd", "event"}));
}

// The refused keys still reach the delegate with the ranges they would have changed: 3,0 for
// typing after "123" and 2,1 for deleting the "3". Neither leads to an event or a notification, so
// there is one of each, from the accepted key.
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

// Typing at the end and deleting the last character keep the ranges the delegate sees in
// UTF-16 units, whatever the text holds: characters of one to four bytes, a pair of
// surrogates, bytes that are not UTF-8, text set from code or as attributed text.
TEST_F(TextFieldDelegateTest, RangesCountUnitsAfterEveryKindOfChange) {
    field_->becomeFirstResponder();
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The order matters, as many steps build on the text the one before left. After the second
    // step the text has 2 + 2 + 3 + 4 = 11 bytes but 2 + 1 + 1 + 2 = 6 UTF-16 units, so the next
    // key must be asked about at 6,0. Deleting the last character then takes two units away at
    // once and leaves 4.
    const std::vector<Step> steps = {
        {"typed ASCII", [] { testing::type("ab"); }},
        {"typed two, three and four bytes", [] { testing::type("\u00e9\u20ac\U0001F600"); }},
        {"deleted a surrogate pair", [] { testing::deleteBackward(1); }},
        {"deleted a three-byte character", [] { testing::deleteBackward(1); }},
        {"set from code", [this] { field_->setText("\U0001F600x"); }},
        {"typed after text set from code", [] { testing::type("\u00e9"); }},
        {"set as attributed text",
         [this] { field_->setAttributedText(fnd::AttributedString("\u20ac\u20ac")); }},
        {"typed after attributed text", [] { testing::type("y"); }},
        {"inserted a lone lead byte", [this] { field_->insertText("\xE2\x82"); }},
        {"completed the lead byte", [this] { field_->insertText("\xAC"); }},
        {"inserted a stray continuation byte", [this] { field_->insertText("\x80"); }},
        {"deleted after bytes that are not UTF-8", [] { testing::deleteBackward(2); }},
        {"set bytes that are not UTF-8", [this] { field_->setText("a\xFF"); }},
        {"typed after them", [] { testing::type("\U0001F600"); }},
        {"deleted everything", [] { testing::deleteBackward(10); }},
        {"typed into the empty field", [] { testing::type("z"); }},
        // Edits of the field's own bytes, as a code formatter makes them.
        {"typed, then replaced ASCII in place",
         [this] {
             // "abc - d" loses the three bytes from byte 3 and gains "e", which gives "abced".
             // Typing first makes the field work out its end before its bytes are edited.
             field_->setText("abc");
             testing::type(" - d");
             field_->replaceTextBytes(3, 3, "e");
         }},
        {"replaced a character beyond ASCII in place",
         [this] {
             // Continues from "abced": the new character occupies bytes 5 and 6. Replacing it by
             // one of four bytes raises the length from 6 units to 7, as the new character is a
             // surrogate pair.
             testing::type("\u00e9");
             field_->replaceTextBytes(5, 2, "\U0001F600");
         }},
        {"replaced a character beyond ASCII by ASCII in place",
         [this] {
             // Two bytes become one while the length stays at 3 units, so a count that followed
             // bytes would go wrong here.
             field_->setText("ab");
             testing::type("\u00e9");
             field_->replaceTextBytes(2, 2, "e");
         }},
        {"replaced ASCII in place by a character beyond ASCII",
         [this] {
             // The opposite case: one byte becomes two, and the text is still 3 units long.
             field_->setText("ab");
             testing::type("c");
             field_->replaceTextBytes(2, 1, "\u00e9");
         }},
        {"replaced in place what joins bytes that are not UTF-8",
         [this] {
             // A refused key measures the text and leaves it as it is.
             field_->setText("\xC3" "A" "\xA9");
             delegate_->change = false;
             testing::type("b");
             delegate_->change = true;
             // Taking out the "A" brings the bytes C3 and A9 together, and they now read as one
             // two-byte character. The length is 1 unit, which cannot be worked out from the
             // removed byte alone.
             field_->replaceTextBytes(1, 1, "");
         }},
        {"appended in place to the empty field",
         [this] {
             // Emptied by a key rather than from code just before the edit, so the end must be
             // found again from zero: "xy" puts the next key at 2,0.
             field_->setText("");
             testing::type("x");
             testing::deleteBackward(1);
             field_->replaceTextBytes(0, 0, "xy");
         }},
    };
    using fnd::UnicodeString;
    // Tests each step by typing "q" and deleting it again. The expected ranges and texts are
    // computed from the whole string with UnicodeString, so whatever the field remembers about its
    // end must agree with a full reading, including for bytes that are not valid UTF-8.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The next key is asked about at the end of the text, counted as the whole text reads,
        // and changes the text as an edit of the whole text would.
        const std::string text = field_->text();
        const fnd::Range end{UnicodeString::length(text), 0};
        log_.clear();
        testing::type("q");
        ASSERT_FALSE(log_.empty());
        // Only the first entry is compared, since the delegate is asked before the text changes
        // and the event follows in the same log.
        EXPECT_EQ(log_.front(), "change " + std::to_string(end.location) + ",0 \"q\"");
        const std::string typed = UnicodeString::replacing(text, end, "q");
        EXPECT_EQ(field_->text(), typed);
        // The delete key removes the last character as the whole text reads.
        log_.clear();
        testing::deleteBackward(1);
        // Looks up the character that holds the last unit, so a surrogate pair would count as a
        // range of 2. For "abq" the range is 2,1.
        const fnd::Range last =
            UnicodeString::codePointRangeAt(typed, UnicodeString::length(typed) - 1);
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.front(), "change " + std::to_string(last.location) + "," +
                                    std::to_string(last.length) + " \"\"");
        EXPECT_EQ(field_->text(), UnicodeString::replacing(typed, last, ""));
    }
}

// Each key reads only what it adds: typing a long text converts each typed byte a bounded
// number of times, never the whole text again per key, in a field and in a text view.
TEST_F(TextInputTest, TypingALongTextReadsEachByteABoundedNumberOfTimes) {
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto field = create<TextField>(fnd::Rect(20, 100, 300, 36));
    auto textView = create<TextView>(fnd::Rect(20, 200, 300, 200));
    window->addSubview(field);
    window->addSubview(textView);
    // Five characters of 1, 2, 3, 4 and 1 bytes, 11 in all, so every UTF-8 length is typed over
    // and over.
    std::string characters;
    for (const char* character : {"a", "\u00e9", "\u20ac", "\U0001F600", " "}) {
        characters += character;
    }
    std::string typed;
    // Stops at the first whole group past the limit: 1819 groups, or 20009 bytes. The text never
    // ends in the middle of a character.
    while (typed.size() < 20000) {
        typed += characters;
    }
    for (const std::shared_ptr<View>& input : std::vector<std::shared_ptr<View>>{field, textView}) {
        SCOPED_TRACE(input->className());
        ASSERT_TRUE(input->becomeFirstResponder());
        // The counter keeps running for the thread, so the cost of this input is the difference
        // between two readings.
        const uint64_t before = fnd::UnicodeString::convertedBytesOnThisThread();
        ASSERT_TRUE(testing::type(typed));
        testing::deleteBackward(5);
        const uint64_t converted = fnd::UnicodeString::convertedBytesOnThisThread() - before;
        // Allows about 80,000 bytes. Reading the whole text again for each of the 9095 keys would
        // take around 91 million, so the bound separates the two behaviours without depending on
        // time.
        EXPECT_LE(converted, 4 * typed.size());
        // Five deletions remove exactly one group of five characters, which is 11 bytes.
        const std::string expected = typed.substr(0, typed.size() - characters.size());
        EXPECT_EQ(field == input ? field->text() : textView->text(), expected);
    }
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
    // With the exit action in place, a refusal must stop the action too: exits stays 0 and the
    // field goes on editing. The next press is allowed, runs the action once and ends the editing.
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
    // The text "15" is still there because clearsOnBeginEditing is off by default. The button
    // needs both the editing state and some text to show.
    field_->becomeFirstResponder();
    EXPECT_TRUE(field_->isClearButtonVisible());
    const fnd::Rect button = field_->clearButtonRectForBounds(field_->bounds());
    // The button is centred vertically, (36 - 19) / 2 = 8.5, and ends 5 points before the right
    // edge: 276 + 19 = 295 of 300. The text area must stop before 276.
    EXPECT_EQ(button, fnd::Rect(276, 8.5, 19, 19));
    EXPECT_LE(cg::maxX(field_->textRectForBounds(field_->bounds())), cg::minX(button));
    // The point lies within the button, in the field's coordinates. tapAt takes a window point,
    // and with the field at (20, 100) that is (305, 118).
    const fnd::Point onButton = field_->convertPointToView({285, 18}, window_.get());
    delegate_->clear = false;
    testing::tapAt(window_, onButton);
    EXPECT_EQ(field_->text(), "15");
    delegate_->clear = true;
    // Drops the begin and end notifications gathered so far, so that what remains comes from the
    // accepted clearing.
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
            // Refuses only "!", so that key leaves a question in the list with no "did" entry
            // after it.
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
    // The keys arrive one by one, each with its own question and answer. A new line is ordinary
    // text here, unlike in a field, where return is not inserted.
    testing::type("a\n!");
    EXPECT_EQ(textView->text(), "a\n");
    textView->setContentOffset({0, 20});  // its delegate is its scroll view's too
    EXPECT_EQ(log->seen, (std::vector<std::string>{"should a", "did a", "should \n", "did a\n",
                                                   "should !", "scrolled"}));
}

// The bar passes on its inner field's editing as its own: it takes and gives up first responder
// status, and reports each key with the whole text so far, not just the new character.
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

// A text set again as it is, or bytes replaced by the same bytes, show nothing new: neither
// the field nor its superview is laid out or drawn again. Any other change marks both, and an
// attributed text set as plain text is a change even with the same characters.
TEST_F(TextInputTest, OnlyAChangedTextLaysOutAndDrawsTheFieldAgain) {
    auto window = create<Window>(fnd::Rect(0, 0, 400, 600));
    window->makeKeyAndVisible();
    auto container = create<View>(fnd::Rect(0, 0, 400, 100));
    window->addSubview(container);
    auto field = create<TextField>(fnd::Rect(10, 10, 300, 36));
    container->addSubview(field);
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* text;
        bool shownAnew;
    };
    // Each case starts from the text the previous one left. "ab - c" has 6 bytes, so (6, 0) is its
    // end and (5, 1) its last byte; removing 5 bytes from byte 2 of "ab - de" leaves "ab". In the
    // last case the bytes are equal, but the edit drops the attributes, so the field must still be
    // shown anew.
    const std::vector<Case> cases = {
        {"set", [&] { field->setText("ab - c"); }, "ab - c", true},
        {"set again", [&] { field->setText("ab - c"); }, "ab - c", false},
        {"the same bytes in place", [&] { field->replaceTextBytes(2, 3, " - "); }, "ab - c", false},
        {"nothing replaced by nothing", [&] { field->replaceTextBytes(6, 0, ""); }, "ab - c", false},
        {"a byte in place", [&] { field->replaceTextBytes(5, 1, "d"); }, "ab - d", true},
        {"bytes added at the end", [&] { field->replaceTextBytes(6, 0, "e"); }, "ab - de", true},
        {"bytes taken away", [&] { field->replaceTextBytes(2, 5, ""); }, "ab", true},
        {"attributed", [&] { field->setAttributedText(fnd::AttributedString("ab")); }, "ab", true},
        {"attributed set as plain", [&] { field->setText("ab"); }, "ab", true},
        {"attributed", [&] { field->setAttributedText(fnd::AttributedString("ab")); }, "ab", true},
        {"attributed, the same bytes in place", [&] { field->replaceTextBytes(0, 2, "ab"); }, "ab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::runUntilIdle();
        // The display mark is cleared by hand and the layout marks are asserted clear, so any mark
        // found after the change was set by that change.
        field->layer()->displayIfNeeded();
        ASSERT_FALSE(field->needsLayout());
        ASSERT_FALSE(container->needsLayout());
        c.change();
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->needsLayout(), c.shownAnew);
        EXPECT_EQ(container->needsLayout(), c.shownAnew);
        EXPECT_EQ(field->layer()->needsDisplay(), c.shownAnew);
    }
    EXPECT_FALSE(field->attributedText()) << "bytes replaced make the text a plain one";
}

TEST_F(TextInputTest, SettingATextLaysOutTheFieldAndItsSuperviewAgainOnTheNextTurn) {
    // A field sized by its text, in a container in a window: a new text
    // marks both for layout and for drawing, and the window's next pass
    // gives the field its new width.
    auto window = create<Window>(fnd::Rect(0, 0, 400, 600));
    window->makeKeyAndVisible();
    auto container = create<View>(fnd::Rect(0, 0, 400, 100));
    window->addSubview(container);
    auto field = create<TextField>();
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(field);
    // Only the position is fixed. The width is left to the field's intrinsic size, which is what
    // makes it follow the text.
    LayoutConstraint::activateConstraints(
        {field->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor(), 10),
         field->topAnchor().constraintEqualToAnchor(container->topAnchor(), 10)});
    field->setText("ab");
    testing::runUntilIdle();
    const double shortWidth = field->frame().width();
    ASSERT_GT(shortWidth, 0);

    for (const auto& text : {std::string("a much longer text"), std::string("ab")}) {
        SCOPED_TRACE(text);
        // Leaves drawing pending while the layout is done: a new text must ask for layout even
        // when the field already waits to be drawn.
        field->layer()->setNeedsDisplay();
        window->layoutIfNeeded();
        ASSERT_FALSE(field->needsLayout());
        ASSERT_FALSE(container->needsLayout());
        field->setText(text);
        EXPECT_TRUE(field->needsLayout());
        EXPECT_TRUE(container->needsLayout());
        EXPECT_TRUE(field->layer()->needsDisplay());
        testing::runUntilIdle();
        EXPECT_FALSE(field->needsLayout());
        EXPECT_FALSE(container->needsLayout());
        // Both sides are truth values: the long text must make the field wider than for "ab", and
        // going back to "ab" must not.
        EXPECT_EQ(field->frame().width() > shortWidth, text.size() > 2);
    }

    // Outside any window a new text still marks the field, and a superview.
    auto loose = create<TextField>();
    loose->layoutIfNeeded();
    loose->setAttributedText(fnd::AttributedString("abc"));
    EXPECT_TRUE(loose->needsLayout());
    auto holder = create<View>();
    holder->addSubview(loose);
    // Clears the marks that adding the subview may have set, so the checks below see only those of
    // the new text.
    holder->layoutIfNeeded();
    loose->setText("abcd");
    EXPECT_TRUE(loose->needsLayout());
    EXPECT_TRUE(holder->needsLayout());
}

// A container that gives its field another text while it lays itself out, after placing it (as
// a screen relabels once laid out).
class RelabellingView : public View {
public:
    using View::View;
    // The base class places the field first, so the new text comes after the container's own
    // layout is done. Emptying relabel makes this happen once; otherwise each later pass would put
    // the same text back over any other.
    void layoutSubviews() override {
        View::layoutSubviews();
        ++layouts;
        if (auto f = field.lock(); f && !relabel.empty()) {
            f->setText(relabel);
            relabel.clear();
        }
    }
    // Weak, so this member does not keep the field alive.
    std::weak_ptr<TextField> field;
    std::string relabel;
    int layouts = 0;
};

TEST_F(TextInputTest, TextsBeforeTheNextPassAreLaidOutOnceAndASuperviewLaidOutMeanwhileAgain) {
    auto window = create<Window>(fnd::Rect(0, 0, 400, 600));
    window->makeKeyAndVisible();
    auto container = create<RelabellingView>(fnd::Rect(0, 0, 400, 100));
    window->addSubview(container);
    auto field = create<TextField>();
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(field);
    container->field = field;
    LayoutConstraint::activateConstraints(
        {field->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor(), 10),
         field->topAnchor().constraintEqualToAnchor(container->topAnchor(), 10)});
    field->setText("ab");
    testing::runUntilIdle();
    const double shortWidth = field->frame().width();
    ASSERT_GT(shortWidth, 0);

    // Keys before the window's pass: each is drawn, the field and the container wait, and the
    // one pass lays them out for the last text.
    const int before = container->layouts;
    for (const char* text : {"abc", "abcd", "a much longer text"}) {
        // Clears the display mark before each text, so every text must set it again. The layout
        // marks are left standing from one text to the next, as no pass runs in between.
        field->layer()->displayIfNeeded();
        field->setText(text);
        EXPECT_TRUE(field->layer()->needsDisplay()) << text;
        EXPECT_TRUE(field->needsLayout()) << text;
        EXPECT_TRUE(container->needsLayout()) << text;
        EXPECT_TRUE(container->subtreeNeedsLayout()) << text;
    }
    testing::runUntilIdle();
    // Three texts cost one layout of the container, which is the point of asking once until the
    // next pass.
    EXPECT_EQ(container->layouts, before + 1);
    EXPECT_GT(field->frame().width(), shortWidth);
    EXPECT_FALSE(field->needsLayout());

    // A text set while the pass has laid out the container and not yet the field: the
    // container is laid out again for it on the next pass.
    field->setText("a much longer text still");
    container->relabel = "ab";
    testing::runUntilIdle();
    EXPECT_EQ(field->text(), "ab");
    // Two passes on top of the earlier one: the first lays out the container and sets "ab" in the
    // middle of it, the second lays it out for "ab". If the mark set during the pass were lost,
    // the count would stop at before + 2 and the field would keep a width meant for the longer
    // text.
    EXPECT_EQ(container->layouts, before + 3);
    EXPECT_EQ(field->frame().width(), shortWidth);
    EXPECT_FALSE(container->needsLayout());
    EXPECT_FALSE(field->needsLayout());
}

}  // namespace
}  // namespace ui
