/*
 * Feeds amount rows with key codes, typed text, field delegate calls and taps on the phone keypad,
 * then checks the value, the displayed text and what the handlers reported. Cases in the tables
 * get a row of their own, because a pending operator or a just-typed separator stays in the
 * calculator from one input to the next. Handlers are attached through record() and write into the
 * fixture's reported_ list in call order, so where a test attaches them decides which reports it
 * sees. Later tests start and end editing through the field's first-responder status, which
 * switches between the two text forms and triggers the conversion into the base currency.
 */
#include "app/kit/ledger/editing/AmountTextFieldCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "app/core/model/Calculator.h"
#include "app/kit/ledger/editing/OVAmountTextFieldCellViewModel.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using Key = UICalculatorKeyboard::KeyCode;

class AmountTextFieldCellTest : public testing::AmountRowTest {
protected:
    // Presses the keys and answers the value after each.
    static std::vector<double> press(AmountTextFieldCell& row, const std::vector<uint64_t>& keys) {
        // The value is read between keys, so after an operator it is still the left operand and
        // after the next digit it is the new operand: 1, 2, +, 3, × reads 1, 12, 12, 3, 15.
        std::vector<double> values;
        for (uint64_t key : keys) {
            row.handleKeyboardItem(key);
            values.push_back(row.value());
        }
        return values;
    }
};

// Keys are evaluated strictly from left to right, and after every key a value past ±1e12 goes
// back: to the value before the key when the key was a digit, else to the limit.
TEST_F(AmountTextFieldCellTest, KeySequencesEvaluateLeftToRightWithinTheLimit) {
    struct Case {
        const char* name;
        // Left empty, setValue is not called and the keys start on a fresh row.
        std::optional<double> start;
        int places;
        std::vector<uint64_t> keys;
        std::vector<double> values;  // after each key; only the last when it holds one
    };
    // The same number as AmountTextFieldCell::kValueLimit but written out, so a change of that
    // constant makes the clamping cases fail.
    const double limit = 1e12;
    // There is no operator precedence: in 12 + 3 × 4 the × first settles the pending sum to 15,
    // and equals then gives 60, not 24. The limit cases start at 2e12, which setValue accepts. The
    // sign key makes it -2e12, which is clamped to -1e12; code 20 changes nothing but still clamps
    // to 1e12; the digit 3 is undone by restoring the earlier value, so 2e12 stays although it is
    // past the limit.
    const Case cases[] = {
        {"12 + 3 × 4 = is 60",
         {},
         2,
         {1, 2, Key::kPlus, 3, Key::kMultiply, 4, Key::kEquals},
         {1, 12, 12, 3, 15, 4, 60}},
        {"a second operator replaces the first",
         {},
         2,
         {5, Key::kPlus, Key::kMultiply, 2, Key::kEquals},
         {10}},
        {"division by zero gives 0", {}, 2, {8, Key::kDivide, 0, Key::kEquals}, {0}},
        {"delete after an operator cancels it and a digit",
         {},
         2,
         {5, Key::kPlus, Key::kDelete},
         {5, 5, 0}},
        {"digits keep the sign", {}, 2, {5, Key::kSign, 3}, {5, -5, -53}},
        {"the sign right after an operator starts at 0",
         {},
         2,
         {5, Key::kPlus, Key::kSign, 3, Key::kEquals},
         {8}},
        {"sign then delete", {}, 2, {5, Key::kSign, Key::kDelete}, {0}},
        {"digits after equals extend the result",
         {},
         2,
         {1, 0, Key::kPlus, 5, Key::kEquals, 7},
         {1, 10, 10, 5, 15, 157}},
        {"decimals beyond the places are refused",
         {},
         2,
         {1, Key::kSeparator, 2, 3, 4},
         {1, 1, 1.2, 1.23, 1.23}},
        {"three places take three", {}, 3, {1, Key::kSeparator, 2, 3, 4}, {1.234}},
        {"digits extend a set value", 50, 2, {5}, {505}},
        {"a digit past the limit is refused", 999999999999, 2, {9}, {999999999999}},
        {"a product past the limit keeps the operand",
         {},
         2,
         {1, 0, 0, 0, 0, 0, 0, 0, Key::kMultiply, 1, 0, 0, 0, 0, 0, 0, Key::kEquals},
         {1000000}},
        {"a key on a value past the limit clamps it", 2e12, 2, {Key::kSign}, {-limit}},
        {"a key that does nothing still clamps", 2e12, 2, {20}, {limit}},
        {"a digit on a value past the limit leaves it", 2e12, 2, {3}, {2e12}},
        {"the currency key without a handler does nothing", 7, 2, {Key::kCurrency}, {7}},
        {"codes above 19 do nothing", 7, 2, {20, 99}, {7, 7}},
        {"done evaluates", {}, 2, {6, Key::kMinus, 2, Key::kDone}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = makeRow();
        // The places are set before the start value because setValue rounds to the places in force
        // at that moment.
        row->setDecimalPlaces(c.places);
        if (c.start) {
            row->setValue(*c.start);
        }
        const std::vector<double> values = press(*row, c.keys);
        // A one-element list is compared with the final value, which lets a long sequence state
        // just its result. For a one-key case both branches would check the same thing.
        if (c.values.size() == 1) {
            EXPECT_DOUBLE_EQ(values.back(), c.values.front());
        } else {
            // Must be an ASSERT: with unequal sizes the loop below could index past the end of the
            // expected values.
            ASSERT_EQ(values.size(), c.values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                EXPECT_DOUBLE_EQ(values[i], c.values[i]) << "after key " << i;
            }
        }
        // The superview holds a reference to the row, so without this the rows of earlier cases
        // would stay in the window beside the next one.
        row->removeFromSuperview();
    }
}

// Every key, whatever its code, rebuilds the text and reports the value.
TEST_F(AmountTextFieldCellTest, EveryCodeReportsTheValue) {
    auto row = makeRow();
    record(*row);
    // Setting the value from code is not reported: the expected list starts with the first key.
    row->setValue(3);
    // The 4 extends 3 to 34. The currency key has no handler here and 20 and 250 are not keys, so
    // the value stays 34, yet each of them reports it again.
    for (uint64_t code : {uint64_t(4), uint64_t(Key::kCurrency), uint64_t(20), uint64_t(250)}) {
        row->handleKeyboardItem(code);
    }
    EXPECT_EQ(reported_,
              (std::vector<std::string>{"value 34", "value 34", "value 34", "value 34"}));
}

// Typed text: the four operators and the evaluating keys alone, or one number read from the
// start of the text in any script's digits; the key limit does not apply.
TEST_F(AmountTextFieldCellTest, TypedTextReadsOneNumberOrAnOperator) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        double value;
    };
    // In "abc12,5x9" the letters are skipped, 12, the separator and 5 are taken, and the x ends
    // the number, so the 9 is lost. Operators count only as a text of their own: "-" subtracts,
    // while the sign in "-5" is skipped like a letter. Order is left to right here too: 9 - 1 / 4
    // is 8 / 4 = 2.
    const Case cases[] = {
        {"the rest after a number is ignored", {"abc12,5x9"}, 12.5},
        {"operators and equals", {"12", "+", "3", "="}, 15},
        {"a line feed evaluates", {"2", "*", "3", "\n"}, 6},
        {"minus and divide", {"9", "-", "1", "/", "4", "="}, 2},
        {"Arabic-Indic digits and separator", {"\u0663\u066B\u0665"}, 3.5},
        {"fullwidth digits", {"\uFF14\uFF12"}, 42},
        {"a run of separators is one", {"1,.,5"}, 1.5},
        {"a leading separator", {",5"}, 0.5},
        {"a second number is ignored", {"3 4"}, 3},
        {"nothing numeric", {"abc"}, 0},
        {"empty", {""}, 0},
        {"separate inputs continue the number", {"1", "2", ".", "7"}, 12.7},
        {"a sign in text is skipped", {"-5"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = makeRow();
        for (const std::string& text : c.typed) {
            // Each string is a separate call. The rule that the rest is ignored ends with the
            // call, but the calculator keeps its state, so "1", "2", ".", "7" build up 12.7.
            row->handleInputString(text);
        }
        EXPECT_DOUBLE_EQ(row->value(), c.value);
        row->removeFromSuperview();
    }
}

// The row never lets its field edit itself: deletions are the delete key, the rest is typed
// text, and the field's text is always the calculator's.
TEST_F(AmountTextFieldCellTest, TheFieldNeverEditsItself) {
    auto row = makeRow();
    auto field = row->textField();
    // The answer false stops the field from inserting the text; the replacement has already gone
    // to the calculator by then.
    EXPECT_FALSE(row->textFieldShouldChangeCharactersInRange(*field, fnd::Range{0, 0}, "45"));
    EXPECT_DOUBLE_EQ(row->value(), 45);
    // An empty replacement acts as one press of the delete key, which drops the last digit typed:
    // 45 becomes 4.
    EXPECT_FALSE(row->textFieldShouldChangeCharactersInRange(*field, fnd::Range{1, 1}, ""));
    EXPECT_DOUBLE_EQ(row->value(), 4);
    row->insertText("7");
    row->deleteBackward();
    row->insertText("9");
    EXPECT_DOUBLE_EQ(row->value(), 49);
    EXPECT_TRUE(row->hasText());
    // Attached after the typing above, so the list below holds nothing but the effect of the
    // clear.
    record(*row);
    // Unlike the edits above, a clear is answered with true. The value drops to 0 and is reported
    // as an end of editing, without a value report.
    EXPECT_TRUE(row->textFieldShouldClear(*field));
    EXPECT_DOUBLE_EQ(row->value(), 0);
    EXPECT_EQ(reported_, (std::vector<std::string>{"end 0"}));
}

// Same currency: the editing form has no symbol and the typed decimals, with a just-typed
// separator shown; the idle form has the symbol and every decimal place.
TEST_F(AmountTextFieldCellTest, SameCurrencyShowsTheEditingAndTheIdleForm) {
    // The row holds its currencies weakly, so this local has to stay alive for the whole test.
    // Passing it as both currencies means nothing is converted.
    auto usd = currency("USD", "$", 1);
    auto row = makeRow();
    row->setValue(10, usd, usd);
    auto field = row->textField();
    EXPECT_EQ(field->text(), "$10.00");
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->text(), "10");
    struct Step {
        uint64_t key;
        const char* text;
    };
    // The text keeps what the number alone would lose: the separator in "10." and the last zero in
    // "10.50", although the value does not change with either. Each delete takes back one typed
    // character, so the separator is still there after the 5 is gone.
    for (const Step& step : {Step{Key::kSeparator, "10."}, Step{5, "10.5"}, Step{0, "10.50"},
                             Step{Key::kDelete, "10.5"}, Step{Key::kDelete, "10."}}) {
        row->handleKeyboardItem(step.key);
        EXPECT_EQ(field->text(), step.text) << step.key;
    }
    ASSERT_TRUE(field->resignFirstResponder());
    // The dangling separator disappears because the idle form is rebuilt from the value 10.
    EXPECT_EQ(field->text(), "$10.00");
}

// EUR typed over USD: the amount shows the euro, the second line the dollars; values leave in
// dollars; ending converts into dollars unless the currency key was pressed first.
TEST_F(AmountTextFieldCellTest, AnotherCurrencyIsShownConvertedAndKeptInTheBase) {
    auto usd = currency("USD", "$", 1);
    auto eur = currency("EUR", "\u20AC", 0.8);
    struct Case {
        const char* name;
        bool currencyKeyFirst;
        double endValue;
        const char* endText;
        std::string endCurrency;
        std::vector<std::string> reported;
    };
    // The rate 0.8 counts euros to a dollar: typing 1 reports 1 / 0.8 = 1.25 and typing 10 reports
    // 12.5. With the currency key first, the key itself reports 0, and the end then hands over the
    // typed 10 euros unconverted, although the value report just before it was 12.5 dollars.
    const Case cases[] = {
        {"converted at the end",
         false,
         12.5,
         "$12.50",
         "USD",
         {"value 1.25", "value 12.5", "end 12.5"}},
        {"the currency key keeps the typed amount",
         true,
         10,
         "\u20AC10",
         "EUR",
         {"value 0", "value 1.25", "value 12.5", "end 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise carry the reports of the previous
        // case.
        reported_.clear();
        auto row = makeRow();
        int currencyKeys = 0;
        // The handler merely counts and picks no other currency, so the row stays on the euro
        // after the key.
        row->setSelectCurrencyHandler([&currencyKeys] { ++currencyKeys; });
        row->setValue(0, eur, usd);
        record(*row);
        auto field = row->textField();
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_FALSE(row->otherCurrencyAmountLabel()->isHidden());
        EXPECT_DOUBLE_EQ(row->topSpaceConstraint()->constant(), 3);
        EXPECT_DOUBLE_EQ(row->bottomSpaceConstraint()->constant(), 17);
        auto keyboard = row->keyboard();
        ASSERT_TRUE(keyboard);
        EXPECT_TRUE(keyboard->currencyKeyboard());
        EXPECT_EQ(keyboard->buttonCurrency()->titleForState(ui::ControlStates::Normal),
                  std::optional<std::string>("EUR"));
        // The key has to come while the field is editing and before the end: it switches off
        // needConvert, which the end of editing consults.
        if (c.currencyKeyFirst) {
            row->handleKeyboardItem(Key::kCurrency);
            EXPECT_EQ(currencyKeys, 1);
            EXPECT_FALSE(row->needConvert());
        }
        row->handleKeyboardItem(1);
        row->handleKeyboardItem(0);
        EXPECT_EQ(field->text(), "\u20AC10");
        EXPECT_EQ(row->otherCurrencyAmountLabel()->text(), "$12.50");
        ASSERT_TRUE(field->resignFirstResponder());
        EXPECT_DOUBLE_EQ(row->value(), c.endValue);
        EXPECT_EQ(field->text(), c.endText);
        EXPECT_EQ(row->currentCurrency()->key(), c.endCurrency);
        EXPECT_EQ(reported_, c.reported);
        // After a conversion both currencies are the dollar, so the second line goes and the
        // spacing returns to 10 and 10. In the other case the row ends on the euro with the dollar
        // as base, so this does not apply.
        if (!c.currencyKeyFirst) {
            EXPECT_TRUE(row->otherCurrencyAmountLabel()->isHidden());
            EXPECT_DOUBLE_EQ(row->topSpaceConstraint()->constant(), 10);
            EXPECT_DOUBLE_EQ(row->bottomSpaceConstraint()->constant(), 10);
        }
        row->removeFromSuperview();
    }
}

// The decimal places: the current currency's, unless set on the row (or without a currency).
TEST_F(AmountTextFieldCellTest, DecimalPlacesFollowTheCurrencyUnlessSet) {
    auto row = makeRow();
    // Without a current currency the calculator's own places count.
    EXPECT_EQ(row->decimalPlaces(), 2);
    row->setValue(1.239);
    EXPECT_DOUBLE_EQ(row->value(), 1.24);
    // Kept in a local because the row's reference is weak; a temporary would expire and the row
    // would be back to having no currency.
    auto yen = currency("JPY", "\u00A5", 110, 0);
    row->setCurrentCurrency(yen);
    EXPECT_EQ(row->decimalPlaces(), 0);
    // Changing the currency cuts the stored value as well, not just its display: 1.24 with no
    // decimal places is 1.
    EXPECT_DOUBLE_EQ(row->value(), 1);
    // From here on the places set on the row win over the yen's 0.
    row->setDecimalPlaces(4);
    EXPECT_TRUE(row->wasSetCustomDecimalPlaces());
    EXPECT_EQ(row->decimalPlaces(), 4);
    // Without the reset the first key would extend the 1 left from above to 11. The last key, 6,
    // would be a fifth decimal and is refused.
    row->setValue(0);
    press(*row, {1, Key::kSeparator, 2, 3, 4, 5, 6});
    EXPECT_DOUBLE_EQ(row->value(), 1.2345);
}

// Widths follow the texts: the rounded width plus 10, never under 60; the cursor stands 2
// points wide at the field's trailing edge (in right-to-left layouts after the text).
TEST_F(AmountTextFieldCellTest, WidthsFollowTheTextsAndTheCursorItsEdge) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        ui::Environment environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        auto row = makeRow();
        auto field = row->textField();
        for (double value : {1.0, 123456789.0}) {
            row->setValue(value);
            // The new width constant reaches the field's frame only through a layout pass, so the
            // frame checks below depend on this call.
            row->layoutIfNeeded();
            const double measured = BaseTableCell::measuredTextWidth(field->text(), field->font());
            // A measured width of 37.4 gives 37 + 10 = 47 and is raised to 60; 82.6 gives 83 + 10
            // = 93.
            const double expected = std::max(60.0, std::round(measured) + 10);
            EXPECT_DOUBLE_EQ(row->textFieldWidthConstraint()->constant(), expected) << value;
            EXPECT_DOUBLE_EQ(field->frame().width(), expected) << value;
            const fnd::Rect cursor = row->cursor()->frame();
            EXPECT_DOUBLE_EQ(cursor.width(), 2);
            EXPECT_DOUBLE_EQ(cursor.height(), field->frame().height());
            // The field is wider than its text. From left to right the cursor takes the field's
            // edge; from right to left it is placed 2 points past the measured width, unrounded,
            // counted from the field's left edge.
            EXPECT_DOUBLE_EQ(cursor.origin.x, rightToLeft ? field->frame().origin.x + measured + 2
                                                          : cg::maxX(field->frame()));
        }
        // The cursor gets its frame in layout even while hidden, since nothing here starts
        // editing.
        EXPECT_TRUE(row->cursor()->isHidden());
        row->removeFromSuperview();
    }
}

// A fresh row has the value 0 and counts as empty, which dims the title once the row asks for it;
// the value 2 brings the tint back. Deactivating works separately from the value: it halves the
// text colour's alpha, disables the keyboard and the field, and hides the overlay button.
TEST_F(AmountTextFieldCellTest, DisabledTitleWhenEmptyAndInactiveRows) {
    auto row = makeRow();
    row->titleLabel()->setText("Amount");
    row->setShowDisabledTitleWhenEmpty(true);
    // The setter above stores a flag and nothing more, so a layout has to be requested for the
    // title colour to follow.
    row->setNeedsLayout();
    row->layoutIfNeeded();
    const cg::Color tint = UIColorOrvane::tintColor().value();
    EXPECT_NE(row->titleLabel()->textColor(), tint);
    row->setValue(2);
    row->setNeedsLayout();
    row->layoutIfNeeded();
    EXPECT_EQ(row->titleLabel()->textColor(), tint);

    row->active(false);
    EXPECT_EQ(row->textColor(), tint.colorWithAlphaComponent(0.5));
    EXPECT_TRUE(row->disableKeyboard());
    EXPECT_FALSE(row->textField()->isUserInteractionEnabled());
    EXPECT_TRUE(row->textFieldbutton()->isHidden());
}

TEST_F(AmountTextFieldCellTest, AViewModelConfiguresTheRow) {
    auto usd = currency("USD", "$", 1);
    OVAmountTextFieldCellViewModel model;
    model.title = "Goal";
    model.baseCurrency = usd;
    model.currentCurrency = usd;
    model.sum = 250;
    int selected = 0;
    // Called when the field starts editing, not during configuration, which is why the count is
    // checked after becomeFirstResponder.
    model.onAmountFieldDidSelect = [&selected] { ++selected; };
    model.returnEndEditingHandler = [this](double v) { reported_.push_back("end " + text(v)); };
    auto row = makeRow();
    row->configureForViewModel(model);
    EXPECT_EQ(row->titleLabel()->text(), "Goal");
    EXPECT_EQ(row->textField()->text(), "$250.00");
    ASSERT_TRUE(row->textField()->becomeFirstResponder());
    EXPECT_EQ(selected, 1);
    // The digit extends the model's sum instead of replacing it: 250 becomes 2505. With equal
    // currencies the end reports it unconverted.
    row->handleKeyboardItem(5);
    ASSERT_TRUE(row->textField()->resignFirstResponder());
    EXPECT_EQ(reported_, (std::vector<std::string>{"end 2505"}));
}

// On a phone the keypad is the field's input view: it shows in the window while the field
// edits, and its keys reach the row. The keypad holds the row weakly.
TEST_F(AmountTextFieldCellTest, APhoneRowTypesThroughItsOwnKeypad) {
    auto row = makeRow();
    record(*row);
    ASSERT_TRUE(ui::testing::tap(row->textField()));
    auto keyboard = row->keyboard();
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(row->textField()->inputView(), keyboard);
    EXPECT_EQ(keyboard->superview(), window_);
    EXPECT_FALSE(keyboard->currencyKeyboard());
    // These are 4, the separator, 5 and done. The separator leaves the value at 4 but still
    // reports it, hence the two equal entries. Done ends the editing while the key is being
    // handled, so "end 4.5" comes before the last "value 4.5", the report that follows every key.
    for (const char* key : {"calc.4", "calc.10", "calc.5", "calc.11"}) {
        ASSERT_TRUE(ui::testing::tap(key)) << key;
    }
    EXPECT_DOUBLE_EQ(row->value(), 4.5);
    EXPECT_EQ(ui::Keyboard::shared().inputClickCount(), 4);
    EXPECT_FALSE(row->textField()->isFirstResponder());
    // The keypad leaves the window when editing ends, but the local variable keeps it alive for
    // the steps below.
    EXPECT_EQ(keyboard->superview(), nullptr);
    EXPECT_EQ(reported_, (std::vector<std::string>{"value 4", "value 4", "value 4.5", "end 4.5",
                                                   "value 4.5"}));

    // Expiry shows that neither the keypad nor the recording handlers keep the row alive: removal
    // drops the superview's reference and the reset drops the test's own.
    std::weak_ptr<AmountTextFieldCell> weakRow = row;
    row->removeFromSuperview();
    row.reset();
    EXPECT_TRUE(weakRow.expired());
    // The keypad outlives its row here, so a key press has to cope with an expired target.
    keyboard->buttonClick(*keyboard->digitButtons()[3]);  // the row is gone: only the click
}

}  // namespace
}  // namespace orv
