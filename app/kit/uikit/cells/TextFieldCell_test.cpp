/*
 * Drives the text field row, and briefly the text view row, through a real window: cells are
 * loaded from their layouts, given focus, typed into and then checked for text, reports, slot
 * contents, colours and frames. The fixture sets the theme tint first and makes the window key, so
 * each cell loads with a known colour and can take the keyboard. Handlers append to local vectors
 * or bump counters, which shows how often the screen is told something as well as what it is told.
 */
#include "app/kit/uikit/cells/TextFieldCell.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// A tint unlike the black fallback, so a field that missed the theme would show up in the colour
// checks.
const cg::Color kTextCellTint(0.2, 0.3, 0.6, 1);

class TextCellsTest : public testing::UIKitTest {
protected:
    // The tint must be in the theme before any cell loads, because the field takes its colours in
    // awakeFromNib.
    TextCellsTest() {
        theme().current().namedColors["tintColor"] = kTextCellTint;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
    }

    // A text field row from its layout, in the window.
    std::shared_ptr<TextFieldCell> fieldCell() {
        auto cell = ui::Layouts::firstOfClass<TextFieldCell>(TextFieldCell::kClassName);
        cell->setFrame({0, 0, 320, 50});
        window_->addSubview(cell);
        // Lays the row out at once, so tests can read frames and colours without waiting for a
        // layout pass.
        window_->layoutIfNeeded();
        return cell;
    }
    std::shared_ptr<TextViewCell> viewCell() {
        auto cell = ui::Layouts::firstOfClass<TextViewCell>(TextViewCell::kClassName);
        cell->setFrame({0, 0, 320, 100});
        window_->addSubview(cell);
        window_->layoutIfNeeded();
        return cell;
    }

    std::shared_ptr<ui::Window> window_;
};

// Covers both places where capitals are lowered: the start of the edit and each typed character.
TEST_F(TextCellsTest, LowerCaseFieldTypesAndReportsSmallLetters) {
    auto cell = fieldCell();
    cell->setLowercasedTextInput(true);
    std::vector<std::string> reported;
    cell->setReturnStringHandler([&](const std::string& text) { reported.push_back(text); });
    auto field = cell->textField();
    field->setText("Mail");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Beginning to edit lowers what is there already.
    EXPECT_EQ(field->text(), "mail");
    ASSERT_TRUE(ui::testing::type("@X"));
    EXPECT_EQ(field->text(), "mail@x");
    // Two reports, one for each typed character. Lowering "Mail" at the start of the edit sends
    // none, and the handler already gets "x" in lower case.
    EXPECT_EQ(reported, (std::vector<std::string>{"mail@", "mail@x"}));
}

// The return key: the done key goes to its handler, the default key to its
// own, and otherwise the text is reported once, by ending the edit.
TEST_F(TextCellsTest, ReturnKeyReachesTheHandlerTheScreenSet) {
    // Each row pairs a return key and the handlers that are set with the expected number of calls
    // to each handler and of text reports.
    struct Case {
        const char* name;
        int64_t returnKey;
        bool done, ret;
        int doneCalls, returnCalls, reports;
    };
    // The reports column is 1 throughout: ending the edit reports the text, and
    // textFieldShouldReturn must not add a second report. The last row has both handlers set but a
    // key that matches neither, so both stay at 0.
    const std::vector<Case> cases = {
        {"done, text handler only", TextFieldCell::kReturnKeyDone, false, false, 0, 0, 1},
        {"done with its handler", TextFieldCell::kReturnKeyDone, true, true, 1, 0, 1},
        {"default with its handler", TextFieldCell::kReturnKeyDefault, true, true, 0, 1, 1},
        {"go key", 1, true, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = fieldCell();
        int doneCalls = 0, returnCalls = 0;
        std::vector<std::string> reported;
        cell->setReturnStringHandler([&](const std::string& text) { reported.push_back(text); });
        if (c.done) {
            cell->setDoneEditingHandler([&] { ++doneCalls; });
        }
        if (c.ret) {
            cell->setReturnEditingHandler([&] { ++returnCalls; });
        }
        auto field = cell->textField();
        field->setReturnKeyType(c.returnKey);
        field->setText("Rent");
        ASSERT_TRUE(field->becomeFirstResponder());
        // Goes through the delegate's return step, which resigns the field and then picks the
        // handler.
        ui::testing::pressReturn();
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_EQ(doneCalls, c.doneCalls);
        EXPECT_EQ(returnCalls, c.returnCalls);
        // Compares the whole list, so both a missing and a doubled report fail; a count of 1
        // expects exactly {"Rent"}.
        EXPECT_EQ(reported, std::vector<std::string>(size_t(c.reports), "Rent"));
        // Takes the row out of the shared window, so the next case does not stack its cell on this
        // one.
        cell->removeFromSuperview();
    }
}

// With resigning blocked, textFieldDidEndEditing does not run, so the one report has to come from
// the return step's own fallback.
TEST_F(TextCellsTest, ReturnOnABlockedFieldStillReportsTheText) {
    auto cell = fieldCell();
    cell->setBlockTextFieldResignFirtsResponder(true);
    std::vector<std::string> reported;
    cell->setReturnStringHandler([&](const std::string& text) { reported.push_back(text); });
    auto field = cell->textField();
    field->setText("PIN");
    ASSERT_TRUE(field->becomeFirstResponder());
    ui::testing::pressReturn();
    // Tapping elsewhere does not end the edit either.
    ui::testing::tapAt(window_, {160, 400});
    // The tap at y 400 lies well below the row, which ends at 50. The block holds against it as
    // well as against the return key.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(reported, std::vector<std::string>{"PIN"});
}

// Follows the right slot through a whole edit: custom button, empty, clear button, and back to the
// custom button.
TEST_F(TextCellsTest, ClearButtonFollowsTheTextAndCustomButtonTheIdleField) {
    auto cell = fieldCell();
    auto custom = ui::create<ui::Button>(fnd::Rect(0, 0, 30, 30));
    cell->setCustomButton(custom);
    // Set after the button itself, since this call is what places it in the idle field's slot.
    cell->setIsAppearCustomButton(true);
    auto field = cell->textField();
    EXPECT_EQ(field->rightView(), custom);

    ASSERT_TRUE(field->becomeFirstResponder());
    // The custom button left when the edit began, and the field has no text yet, so no clear
    // button replaced it.
    EXPECT_EQ(field->rightView(), nullptr);
    ui::testing::type("a");
    EXPECT_EQ(field->rightView(), cell->textClearButton());
    ui::testing::deleteBackward();
    // Deleting the last character makes the coming text empty, which takes the clear button out
    // again.
    EXPECT_EQ(field->rightView(), nullptr);
    ui::testing::type("ab");
    EXPECT_EQ(field->rightView(), cell->textClearButton());

    std::vector<std::string> reported;
    // The handler is set only now, so the list holds what the clear button reports and none of the
    // typing before it.
    cell->setReturnStringHandler([&](const std::string& text) { reported.push_back(text); });
    cell->textClearButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->rightView(), nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{""});

    field->resignFirstResponder();
    // Ending the edit brings the custom button back, although the clear button's action had
    // emptied the slot.
    EXPECT_EQ(field->rightView(), custom);
    cell->setIsAppearCustomButton(false);
    EXPECT_EQ(field->rightView(), nullptr);
}

TEST_F(TextCellsTest, EditableAndSecureReachTheField) {
    auto cell = fieldCell();
    auto field = cell->textField();
    cell->setSecure(true);
    EXPECT_TRUE(field->isSecureTextEntry());
    cell->setEditable(false);
    // A row that is not editable refuses the edit before it begins, so the field never gets focus.
    EXPECT_FALSE(field->becomeFirstResponder());
    cell->setEditable(true);
    EXPECT_TRUE(field->becomeFirstResponder());
}

TEST_F(TextCellsTest, TintColourOverridesTheThemeOfTheField) {
    auto cell = fieldCell();
    auto field = cell->textField();
    cell->setPlaceholder("Name");
    EXPECT_EQ(cell->placeholder(), "Name");
    const cg::Color red(0.8, 0.1, 0.1, 1);
    cell->setCellTintColor(red);
    // Set again because a new cell tint does not recolour a placeholder that is already in the
    // field.
    cell->setPlaceholder("Name");
    ASSERT_TRUE(field->attributedPlaceholder());
    EXPECT_EQ(cg::Color(*field->attributedPlaceholder()->attributesAtIndex(0).foregroundColor),
              UIColorOrvane::placeholderColorForColor(red));
    // The text and label colours are applied in layoutSubviews, so they can be checked only after
    // this pass.
    cell->layoutIfNeeded();
    EXPECT_EQ(field->textColor(), red);
    EXPECT_EQ(field->floatingLabelActiveTextColor(), red);
    EXPECT_EQ(field->floatingLabelTextColor(), UIColorOrvane::placeholderColorForColor(red));
}

TEST_F(TextCellsTest, ThemeChangeRecoloursTheFieldAndItsPlaceholder) {
    // Set before the cell loads; the placeholder and resting label colours expected below are the
    // tint at this alpha.
    theme().current().placeholderAlpha = 0.4;
    auto cell = fieldCell();
    cell->setPlaceholder("Name");
    auto field = cell->textField();
    EXPECT_EQ(field->textColor(), kTextCellTint);
    const cg::Color green(0.1, 0.6, 0.2, 1);
    theme().current().namedColors["tintColor"] = green;
    theme().current().keyboardAppearance = 1;
    // Changing the theme's values does not touch the cell by itself; this call makes it read them
    // again.
    cell->applyTheme();
    EXPECT_EQ(field->textColor(), green);
    EXPECT_EQ(field->floatingLabelTextColor(), green.colorWithAlphaComponent(0.4));
    EXPECT_EQ(field->keyboardAppearance(), 1);
    // The placeholder is not set again by the test, so applyTheme must have rebuilt it in the new
    // colour.
    EXPECT_EQ(cg::Color(*field->attributedPlaceholder()->attributesAtIndex(0).foregroundColor),
              green.colorWithAlphaComponent(0.4));
    EXPECT_EQ(cell->textClearButton()->tintColor(), green.colorWithAlphaComponent(0.5));
}

// The field's own clear action empties it and ends the edit, refusing the
// platform's clearing.
TEST_F(TextCellsTest, PlatformClearEmptiesAndEndsTheEdit) {
    auto cell = fieldCell();
    auto field = cell->textField();
    field->setText("abc");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Calls the delegate method directly, as the platform would for its own clear button; false
    // means the cell has done the clearing itself.
    EXPECT_FALSE(cell->textFieldShouldClear(*field));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isFirstResponder());
}

// The base cell's clear button sits at the row's bottom corner and moves
// the field's trailing edge off it while shown.
TEST_F(TextCellsTest, BaseClearButtonMovesTheFieldsTrailingEdge) {
    // Left to right must come first: the right to left environment is set in the second round and
    // is not put back within the loop.
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        if (rightToLeft) {
            auto environment = ui::Environment::phone();
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
            setEnvironment(environment);
        }
        auto cell = fieldCell();
        cell->setShowClearButton(true);
        cell->layoutIfNeeded();
        fnd::Rect button = cell->clearButton()->frame();
        double width = cell->contentView()->bounds().size.width;
        // The button is 44 points wide and sits 3 points in, at 273 for a content width of 320, or
        // at 3 when mirrored.
        EXPECT_DOUBLE_EQ(button.origin.x, rightToLeft ? 3 : width - 44 - 3);
        EXPECT_DOUBLE_EQ(button.origin.y, 50 - 44);
        // Both directions come to 47, reached differently: the button's far edge when mirrored,
        // the content width less its start otherwise.
        EXPECT_DOUBLE_EQ(cell->textFieldRightConstraint()->constant(),
                         rightToLeft ? 3 + 44 : 44 + 3);
        cell->setShowClearButton(false);
        // Hiding the button returns the field to its plain trailing gap of 15.
        EXPECT_DOUBLE_EQ(cell->textFieldRightConstraint()->constant(), 15);
        EXPECT_TRUE(cell->clearButton()->isHidden());
        cell->removeFromSuperview();
    }
}

// The empty row measures 44, and longer text makes it taller.
TEST_F(TextCellsTest, TextViewRowGrowsWithItsTextFrom44) {
    auto cell = viewCell();
    EXPECT_DOUBLE_EQ(cell->cellHeight(), 44);
    std::vector<std::pair<std::string, bool>> reported;
    bool ended = false;
    cell->setReturnHandler(
        [&](const std::string& text, bool changed) { reported.emplace_back(text, changed); });
    cell->setEndEditingHandler([&] { ended = true; });
    auto view = cell->textView();
    ASSERT_TRUE(view->becomeFirstResponder());
    ui::testing::type("ab");
    EXPECT_EQ(reported.back(), std::make_pair(std::string("ab"), true));
    // The long text is set from code, so cellHeight has to measure what the view holds now, not
    // what was last typed.
    view->setText(std::string(400, 'w'));
    double tall = cell->cellHeight();
    EXPECT_GT(tall, 44);
    // The expected height is the text's fitted height rounded down, plus the view's top offset and
    // 2 more points. The 10000 is a height limit large enough not to cut the text short.
    EXPECT_DOUBLE_EQ(tall,
                     std::floor(view->sizeThatFits({view->frame().size.width, 10000}).height) +
                         view->frame().origin.y + 2);
    view->resignFirstResponder();
    EXPECT_TRUE(ended);

    // Its bottom separator runs 15 points in from both sides.
    UITableViewCellExtensions::addBottomSeparator(*cell);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell)->frame(),
              (fnd::Rect{15, 100 - 1, 320 - 30, 1}));
}

}  // namespace
}  // namespace orv
