/*
 * Drives the transaction editor's form with simulated taps, typing and picker turns, then checks
 * the rows it lists and the values in its working transaction. A test opens an editor through the
 * fixture, changes something, lets the run loop settle and compares a section with the expected
 * row identifiers. Section 1 holds the date rows, section 2 the menu and the detail rows added
 * from it. Both the form and the transaction are checked because a row can go while its value
 * stays. The last tests carry the details through to the database, the attachment folder and a
 * rendered image.
 */
#include <filesystem>
#include <functional>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "platform/ui/StoryboardSegue.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"

namespace orv::testing {

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;

// One flat colour over 8 by 6 pixels is enough here, since the tests look at how many pictures
// there are and where their files land, not at what they show.
cg::ImagePtr samplePicture() {
    // The pixel count has to match the size: 8 * 6 = 48.
    return cg::Image::imageWithPixels(8, 6, std::vector<cg::Pixel>(48, {30, 120, 200, 255}));
}

// Adds to the editor fixture the ways these tests open a form, read its rows and work its pickers.
// The fixture supplies the wallet, the category, the navigation stack and the clock's dates.
class DetailRowsTest : public EditorTest {
protected:
    // A new expense of 10 in Groceries on the wallet, dated now.
    std::shared_ptr<TransactionViewController> openNewExpense(
        const std::function<void(TransactionViewController&)>& more = {}) {
        // The setup passed as more runs after the category and the wallet are set, so a test can
        // override either of them or change the working transaction further.
        return open([&](TransactionViewController& editor) {
            editor.setCategoryOrTransactionType(groceries);
            editor.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
            if (more) {
                more(editor);
            }
        });
    }
    // Returns a copy of a section's row identifiers, so a later rebuild of the form does not
    // change what a test already holds. A section that does not exist reads as empty, which makes
    // a comparison fail with a readable message instead of indexing past the end.
    static Rows section(TransactionViewController& editor, size_t index) {
        const auto& form = editor.cellArray();
        return index < form.size() ? form[index] : Rows{};
    }
    // Searches all sections, for tests where the presence of a row matters and its position does
    // not.
    static bool hasRow(TransactionViewController& editor, const std::string& identifier) {
        for (const auto& rows : editor.cellArray()) {
            if (std::find(rows.begin(), rows.end(), identifier) != rows.end()) {
                return true;
            }
        }
        return false;
    }
    // Opens the inline picker under the owner row, as a tap on that row does.
    std::shared_ptr<DatePickerCell> openPicker(TransactionViewController& editor,
                                               const std::string& owner,
                                               const std::string& picker) {
        // The row is looked up by identifier because its index shifts as pickers and detail rows
        // come and go.
        auto path = UITableViewOVReusableCell::indexPathForIdentifier(*editor.tableView(), owner);
        EXPECT_TRUE(path) << owner;
        // ASSERT macros need a function returning void, so the failure is recorded by EXPECT above
        // and null goes back to the caller, whose own ASSERT ends the test.
        if (!path) {
            return nullptr;
        }
        UITableViewOVReusableCell::displayInlinePickerForRowAtIndexPath(*editor.tableView(), *path,
                                                                        picker);
        // The row is inserted through the table, so pending work has to finish before its cell is
        // fetched.
        ui::testing::runUntilIdle();
        // Gives null when the picker row is not showing or its cell is of another type.
        return std::dynamic_pointer_cast<DatePickerCell>(editor.cellWithIdentifier(picker));
    }
    // Turns the picker's wheels to the date, as the user does.
    static void pick(DatePickerCell& cell, fnd::Date date) {
        // The date is put in without animation, and the cell's change handler is then called by
        // hand, because that call is what carries the new date on to the editor.
        cell.datePicker()->setDate(date, false);
        cell.pickerValueChange();
        ui::testing::runUntilIdle();
    }
    // The wallet's opening balance of 100 on 1 March.
    std::shared_ptr<Transaction> storeOpening() {
        auto made = make(Transaction::kOpeningBalance, Transaction::kClassRegistered, at(3, 1, 9), 100);
        // The opening balance goes straight to the account, so its split lines are emptied and no
        // category takes part.
        made->setSplitArray({});
        made->setCashFlow(wallet());
        EXPECT_TRUE(logic()->saveTransaction(made, nullptr));
        return made;
    }
    // Fetched afresh by each caller rather than kept, as the form can put another cell in the menu
    // row when it reloads.
    std::shared_ptr<AttachmentMenuCell> menu(TransactionViewController& editor) {
        return std::dynamic_pointer_cast<AttachmentMenuCell>(
            editor.cellWithIdentifier(TransactionViewController::kMenuCell));
    }
    // Whether the menu draws the button faint (its row can still be added).
    static bool faint(const std::shared_ptr<ui::Button>& button) {
        // A missing button counts as not faint, so a false result alone does not prove that the
        // button is there. The alpha is compared within 1e-6 because it is a floating-point value.
        return button &&
               std::abs(button->tintColor().alpha() - AttachmentMenuCell::kEnabledAlpha) < 1e-6;
    }
};

// MARK: date changes

// A date change moves a new transaction between registered and planned at the end of today
// (compared in whole seconds); a stored one, a planned automatic one and one whose class was
// chosen by hand keep their class.
TEST_F(DetailRowsTest, DateChangeTable) {
    // One row of the table: the starting state, the dates applied in order, then the class and the
    // date section expected after the last of them. Several dates in one case check that the class
    // can switch and switch back.
    struct Case {
        const char* name;
        bool stored;
        int32_t classType;
        std::vector<fnd::Date> dates;
        int32_t classAfter;
        Rows dateSection;
    };
    // Today is 10 March in these tests. The two cases at the edge take this moment down to its
    // whole second N: N + 0.5 still counts as today and leaves the class registered, while N + 1
    // is already tomorrow and makes it planned.
    const fnd::Date endOfToday = OVDateBounds::endOfDay(at(3, 10));
    const Case cases[] = {
        {"new, tomorrow", false, Transaction::kClassRegistered, {at(3, 11, 9)},
         Transaction::kClassPlanned, {"dateCell", "autoCellID", "plannedCell"}},
        {"new, tomorrow then today", false, Transaction::kClassRegistered,
         {at(3, 11, 9), at(3, 10, 8)}, Transaction::kClassRegistered, {"dateCell"}},
        {"new, tomorrow then yesterday", false, Transaction::kClassRegistered,
         {at(3, 11, 9), at(3, 9, 8)}, Transaction::kClassRegistered, {"dateCell"}},
        // Within the last whole second of today: not later than its end.
        {"new, the last second of today", false, Transaction::kClassRegistered,
         {fnd::Date(std::floor(endOfToday.timeIntervalSince1970()) + 0.5)},
         Transaction::kClassRegistered, {"dateCell"}},
        {"new, the first second of tomorrow", false, Transaction::kClassRegistered,
         {fnd::Date(std::floor(endOfToday.timeIntervalSince1970()) + 1)},
         Transaction::kClassPlanned, {"dateCell", "autoCellID", "plannedCell"}},
        {"new automatic, yesterday", false, Transaction::kClassAutomatic, {at(3, 9, 8)},
         Transaction::kClassAutomatic, {"dateCell", "autoCellID", "plannedCell"}},
        {"stored registered, tomorrow", true, Transaction::kClassRegistered, {at(3, 11, 9)},
         Transaction::kClassRegistered, {"dateCell"}},
        {"stored planned, yesterday", true, Transaction::kClassPlanned, {at(3, 9, 9)},
         Transaction::kClassPlanned, {"dateCell", "autoCellID", "plannedCell"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TransactionViewController> editor;
        // A stored case goes through the database and is opened by its key, so the editor treats
        // it as an existing transaction. A new case gets its class inside the setup, before any
        // date is changed.
        if (c.stored) {
            auto stored = storeExpense(10, "Wallet", c.classType);
            editor = openStored(stored->primaryKey());
        } else {
            editor = openNewExpense([&](TransactionViewController& e) {
                e.editingItem()->setTransactionClassType(c.classType);
            });
        }
        // The run loop settles after each date, so a case with two dates passes through the
        // planned state, rows included, before it returns.
        for (const auto& date : c.dates) {
            editor->changeDate(date);
            ui::testing::runUntilIdle();
        }
        // The date is taken over exactly as given, even where the class does not follow it.
        EXPECT_EQ(editor->editingItem()->date(), c.dates.back());
        EXPECT_EQ(editor->editingItem()->transactionClassType(), c.classAfter);
        EXPECT_EQ(section(*editor, 1), c.dateSection);
        // The stored cases here all keep their class, so this check runs for the new ones:
        // whatever class they end in, they carry a repetition rule that says once.
        if (c.classAfter != c.classType || !c.stored) {
            ASSERT_TRUE(editor->editingItem()->periodicity());
            EXPECT_TRUE(editor->editingItem()->periodicity()->isOnce());
        }
        // Closes the editor so that the next case opens its own from the root of the same
        // navigation stack.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// The picker row drives the same rule and stays open under the date row while the class
// switches under it.
TEST_F(DetailRowsTest, DatePickerSwitchesTheClassAndStaysOpen) {
    auto editor = openNewExpense();
    auto picker = openPicker(*editor, "dateCell", "datePickerCell");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePickerMode(), DatePickerCell::kModeDateAndTime);
    // 12 March is later than today, so the transaction turns planned and the two rows for planned
    // transactions join the section below the open picker.
    pick(*picker, at(3, 12, 10));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_EQ(section(*editor, 1),
              (Rows{"dateCell", "datePickerCell", "autoCellID", "plannedCell"}));
    ASSERT_TRUE(editor->pickerIndexPath());
    // The picker sits at row 1 of section 1, directly under the date row at row 0, and the rows
    // added below must not move it or make the editor lose track of it.
    EXPECT_EQ(*editor->pickerIndexPath(), ui::IndexPath::forRow(1, 1));
    // Back to today: the two planned rows go again while the picker stays where it is.
    pick(*picker, at(3, 10, 10));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell", "datePickerCell"}));
}

// An opening balance cannot be dated after the first other transaction of its account.
TEST_F(DetailRowsTest, OpeningBalancePickerStopsAtTheAccountsFirstTransaction) {
    // The opening is stored on 1 March and the expense after it, which gives the account a first
    // other transaction to limit the picker.
    auto opening = storeOpening();
    auto first = storeExpense(5);
    auto editor = openStored(opening->primaryKey());
    auto picker = openPicker(*editor, "dateCell", "datePickerCell");
    ASSERT_TRUE(picker);
    // The limit is taken from the ledger logic, not written out here, so the test checks that the
    // picker uses the same rule. The comparison with the expense's date then makes sure that the
    // rule itself gives a sensible bound.
    const auto expected = logic()->maxDateByTransaction(*editor->editingItem());
    ASSERT_TRUE(expected);
    EXPECT_LE(*expected, *first->date());
    EXPECT_EQ(picker->datePicker()->maximumDate(), expected);
}

// The end picker starts at the start of the transaction's day and stores the end of the day
// picked; the end row shows it.
TEST_F(DetailRowsTest, EndPickerStoresTheEndOfTheChosenDay) {
    auto editor = openNewExpense();
    // A future date makes the transaction planned, which brings the automatic and planned rows
    // that the end row joins.
    editor->changeDate(at(3, 15, 9));
    // This is the working transaction's own rule object, so the end date the editor writes later
    // can be read through it.
    auto rule = editor->editingItem()->periodicity();
    rule->setPeriodicityType(4);
    // The type was set directly on the rule, past the editor's own screens, so the form has to be
    // rebuilt before the end row appears.
    editor->configureTableViewDataSourceForTransaction(editor->editingItem(), true);
    ui::testing::runUntilIdle();
    EXPECT_EQ(section(*editor, 1),
              (Rows{"dateCell", "autoCellID", "plannedCell", "endPeriodicityCell"}));
    auto endRow = std::dynamic_pointer_cast<TitleTextCell>(editor->cellWithIdentifier("endPeriodicityCell"));
    ASSERT_TRUE(endRow);
    // With no end date chosen yet, the row shows a localized text in place of a date.
    EXPECT_EQ(endRow->detailLabel()->text(), InterfaceLanguage::localizedString("PeriodicityItem_1"));
    auto picker = openPicker(*editor, "endPeriodicityCell", "endDatePickerCell");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePickerMode(), DatePickerCell::kModeDate);
    // The transaction is at 9:00 on 15 March, but the limit is the start of that day, so the same
    // day can still be picked as the end.
    EXPECT_EQ(picker->datePicker()->minimumDate(), OVDateBounds::startOfDay(at(3, 15, 9)));
    // Picking 20 April at 7:00 must store the last moment of 20 April, so that the whole day still
    // belongs to the repetition.
    pick(*picker, at(4, 20, 7));
    ASSERT_TRUE(rule->endDate());
    EXPECT_EQ(*rule->endDate(), OVDateBounds::endOfDay(at(4, 20, 7)));
    // The cell is fetched again because the one held from before may have been replaced when the
    // row was refreshed.
    endRow = std::dynamic_pointer_cast<TitleTextCell>(editor->cellWithIdentifier("endPeriodicityCell"));
    EXPECT_EQ(endRow->detailLabel()->text(), "4/20/25");
}

// MARK: switches

TEST_F(DetailRowsTest, AutomaticSwitchTogglesPlannedAndAutomatic) {
    auto editor = openNewExpense();
    // The switch row exists for planned and automatic transactions, so a date after today has to
    // come first.
    editor->changeDate(at(3, 12));
    ui::testing::runUntilIdle();
    auto row = std::dynamic_pointer_cast<SwitchCell>(editor->cellWithIdentifier("autoCellID"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->switchControl()->isOn());
    // The tap goes through the switch's accessibility identifier, so the wiring from the control
    // to the transaction is covered too.
    ASSERT_TRUE(ui::testing::tap("editor.autoCellID.switch"));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassAutomatic);
    // An automatic transaction is not switched back by its date.
    editor->changeDate(at(3, 9));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassAutomatic);
    // Switching off gives planned although the date is now 9 March, a day already past: the switch
    // sets the class directly and does not ask the date rule.
    ASSERT_TRUE(ui::testing::tap("editor.autoCellID.switch"));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
}

TEST_F(DetailRowsTest, BalanceChangeTitleFollowsTheType) {
    const std::pair<int32_t, const char*> cases[] = {
        {Transaction::kLiabilityGrows, "ChangeBalanceLiabilitiesCell"},
        {Transaction::kAssetIn, "ChangeBalanceAssetsCell"},
        {Transaction::kAssetOut, "ChangeBalanceSaleAssetsCell"},
    };
    for (const auto& [kind, key] : cases) {
        SCOPED_TRACE(key);
        // The init-capture is needed because a lambda in C++17 cannot capture a structured binding
        // directly.
        auto editor = open([&, kind = kind](TransactionViewController& e) {
            e.setCategoryOrTransactionType(
                fnd::ObjectPtr(TransactionType::openProfileTypeWithIdentifier(kind)));
        });
        auto row = std::dynamic_pointer_cast<SwitchCell>(
            editor->cellWithIdentifier(TransactionViewController::kChangeBalanceCell));
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->textLabel());
        EXPECT_EQ(row->textLabel()->text(), InterfaceLanguage::localizedString(key));
        // The test compares with the value before the tap instead of a fixed one, so it holds
        // whichever way a type starts out.
        const bool before = editor->editingItem()->isBalanceChange();
        ASSERT_TRUE(ui::testing::tap("editor.changeBalanceCellID.switch"));
        EXPECT_EQ(editor->editingItem()->isBalanceChange(), !before);
        // Back to the root, so that the next type's switch is looked up in a form of its own.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// MARK: the menu and the detail rows

// A new note row follows the menu, closes an open picker and takes the focus a moment later;
// ending with blanks only removes it again, and the menu's note button turns faint again.
TEST_F(DetailRowsTest, NoteRowComesFocusedAndGoesWhenLeftBlank) {
    auto editor = openNewExpense();
    // The picker is opened on purpose, to have something for the note button to close.
    ASSERT_TRUE(openPicker(*editor, "dateCell", "datePickerCell"));
    ASSERT_TRUE(editor->pickerIndexPath());
    EXPECT_TRUE(faint(menu(*editor)->descriptionButton()));
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "descriptionCell"}));
    // The picker row is gone from the form's list as well as from the editor's own record of it,
    // and the two have to agree.
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell"}));
    EXPECT_FALSE(editor->pickerIndexPath());
    EXPECT_FALSE(faint(menu(*editor)->descriptionButton()));
    auto note = editor->descriptionCell()->textView();
    // The focus does not come in the same step as the row. It arrives after a short delay, and
    // moving the clock on by 0.02 seconds is enough to see it.
    EXPECT_FALSE(note->isFirstResponder());
    ui::testing::advance(0.02);
    EXPECT_TRUE(note->isFirstResponder());
    ui::testing::type("  \n ");
    // While the edit lasts, the text reaches the transaction as typed, blanks and line break
    // included.
    EXPECT_EQ(editor->editingItem()->description(), "  \n ");
    // Leaving the field is what triggers the trimming; as nothing remains, the row goes too.
    note->resignFirstResponder();
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->description(), "");
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));
    EXPECT_TRUE(faint(menu(*editor)->descriptionButton()));
}

TEST_F(DetailRowsTest, NoteIsTrimmedAtTheEndAndKept) {
    auto editor = openNewExpense();
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    ui::testing::advance(0.02);
    auto note = editor->descriptionCell()->textView();
    // Blanks at both ends and a trailing line break are to go, while the blanks between the words
    // stay.
    ui::testing::type(" Lunch with Ann \n");
    note->resignFirstResponder();
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->description(), "Lunch with Ann");
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "descriptionCell"}));
    // A second tap on the note button while the row exists only ends the edit.
    ASSERT_TRUE(note->becomeFirstResponder());
    // The row is already there, so the tap neither adds a second one nor gives the field the focus
    // again.
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    EXPECT_FALSE(note->isFirstResponder());
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "descriptionCell"}));
}

// The opening balance keeps its note row even when the note is emptied.
TEST_F(DetailRowsTest, OpeningBalanceKeepsAnEmptyNoteRow) {
    auto opening = storeOpening();
    auto editor = openStored(opening->primaryKey());
    // The note row is there from the start, with no tap on the menu's note button.
    auto note = editor->descriptionCell()->textView();
    ASSERT_TRUE(note->becomeFirstResponder());
    // Blanks alone would remove the row of an ordinary expense. Here they are trimmed to an empty
    // note and the row remains.
    ui::testing::type("   ");
    note->resignFirstResponder();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(hasRow(*editor, "descriptionCell"));
    EXPECT_EQ(editor->editingItem()->description(), "");
}

TEST_F(DetailRowsTest, CheckNumberRowTakesTrimmedDigitsAndGoesWhenEmpty) {
    auto editor = openNewExpense();
    ASSERT_TRUE(ui::testing::tap("menu.check"));
    // As with the note, the field takes the focus a moment after its row is added.
    ui::testing::advance(0.02);
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "checkNumberCell"}));
    auto row = std::dynamic_pointer_cast<TextFieldCell>(editor->cellWithIdentifier("checkNumberCell"));
    ASSERT_TRUE(row);
    auto field = row->textField();
    EXPECT_EQ(field->keyboardType(), 2);
    EXPECT_TRUE(field->isFirstResponder());
    // Unlike the note, the number is trimmed while it is being typed: the transaction holds 1042
    // before the edit ends.
    ui::testing::type(" 1042 ");
    EXPECT_EQ(editor->editingItem()->checkNumber(), "1042");
    field->resignFirstResponder();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(hasRow(*editor, "checkNumberCell"));
    // Emptied, the row goes when the edit ends.
    ASSERT_TRUE(field->becomeFirstResponder());
    // Eight deletions are more than the six characters typed, so the field ends up empty whether
    // or not it kept the blanks.
    ui::testing::deleteBackward(8);
    EXPECT_EQ(editor->editingItem()->checkNumber(), "");
    // The value is already empty at this point, but the row waits for the end of the edit, so the
    // field does not vanish under the user's fingers.
    field->resignFirstResponder();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(hasRow(*editor, "checkNumberCell"));
    EXPECT_TRUE(faint(menu(*editor)->checkNumberButton()));
}

// Clearing the payee or the class removes its row and turns the menu's button faint again.
TEST_F(DetailRowsTest, ClearingPayeeAndClassRemovesTheirRows) {
    auto payee = Payee::create();
    payee->setName("Corner Shop");
    auto stored = storeExpense(7);
    stored->setPayee(payee);
    // The editor is given the stored transaction but edits a copy of it, which is what the last
    // check relies on.
    auto editor = open([&](TransactionViewController& e) { e.setItem(stored); });
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "payeeCell"}));
    auto row = std::dynamic_pointer_cast<TextFieldCell>(editor->cellWithIdentifier("payeeCell"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textField()->text(), "Corner Shop");
    // The field shows the payee's name and cannot be typed in.
    EXPECT_FALSE(row->textField()->isUserInteractionEnabled());
    EXPECT_FALSE(faint(menu(*editor)->payeeButton()));
    // The clear button empties the value in the working copy, and the row and the menu's button
    // follow from that.
    row->clearButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(editor->editingItem()->payee());
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));
    EXPECT_TRUE(faint(menu(*editor)->payeeButton()));
    // The stored transaction keeps its payee until Save.
    EXPECT_TRUE(stored->payee());
}

// Pictures: the first adds the attachments row after the menu, the strip lists each; deleting
// the last removes the row. The picture button shows only on a registered transaction.
TEST_F(DetailRowsTest, PicturesComeAndGoWithTheAttachmentsRow) {
    auto editor = openNewExpense();
    auto cell = menu(*editor);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->imageButton()->isHidden());
    editor->addImage(samplePicture());
    ui::testing::runUntilIdle();
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "imageAttachmentCell"}));
    editor->addImage(samplePicture());
    ui::testing::runUntilIdle();
    const auto& list = editor->editingItem()->imageList();
    ASSERT_EQ(list->count(), 2u);
    auto strip = editor->imageAttachmentCell();
    // The strip works on the transaction's own list, not on a copy, so a deletion made there is at
    // once a change to the transaction.
    EXPECT_EQ(strip->imageArray(), list);
    EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), 2);
    EXPECT_FALSE(faint(menu(*editor)->imageButton()));
    // Held by value, so that it stays usable after it has left the list.
    const auto first = list->objectAtIndex(0);
    strip->deleteAttachment(first);
    // Deleting the same picture twice must take away one: two pictures become one, not none, and
    // the row stays.
    strip->deleteAttachment(first);
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->count(), 1u);
    EXPECT_TRUE(hasRow(*editor, "imageAttachmentCell"));
    strip->deleteAttachment(list->objectAtIndex(0));
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->count(), 0u);
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));
    EXPECT_TRUE(faint(menu(*editor)->imageButton()));

    // Planned: no picture button, and the attachments row goes with the switch.
    editor->addImage(samplePicture());
    ui::testing::runUntilIdle();
    // The picture stays in the transaction while it is planned and only its row is hidden. Moving
    // the date back to today brings the row back without adding the picture again.
    editor->changeDate(at(3, 14));
    ui::testing::runUntilIdle();
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));
    EXPECT_TRUE(menu(*editor)->imageButton()->isHidden());
    editor->changeDate(at(3, 10, 9));
    ui::testing::runUntilIdle();
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "imageAttachmentCell"}));
    EXPECT_FALSE(menu(*editor)->imageButton()->isHidden());
}

TEST_F(DetailRowsTest, PendingBankTransactionDisablesEveryMenuButton) {
    auto stored = storeExpense(7);
    // The pending flag is set on the transaction before the editor opens, so the menu is drawn
    // with it from the start.
    stored->setIsPending(true);
    auto editor = open([&](TransactionViewController& e) { e.setItem(stored); });
    auto cell = menu(*editor);
    ASSERT_TRUE(cell);
    for (const auto& button : {cell->descriptionButton(), cell->imageButton(),
                               cell->checkNumberButton(), cell->payeeButton(),
                               cell->classButton()}) {
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
    }
    // The result of the tap is not checked, as the point is what follows: a disabled button must
    // not add its row.
    ui::testing::tap(cell->descriptionButton());
    EXPECT_FALSE(hasRow(*editor, "descriptionCell"));
}

// Until a list registers, the payee and class buttons open nothing and add no row.
TEST_F(DetailRowsTest, PayeeAndClassButtonsOpenNothingWithoutAList) {
    // Removes both list screens from the registry, so the two buttons have nowhere to lead.
    ui::Segues::remove("PayeeListViewController");
    ui::Segues::remove("ClassTypeListViewController");
    auto editor = openNewExpense();
    ASSERT_TRUE(ui::testing::tap("menu.payee"));
    ASSERT_TRUE(ui::testing::tap("menu.class"));
    // The taps themselves succeed, but the editor is still the screen on top.
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));
    // Registers the lists again, because the registry is shared with the tests that run after this
    // one.
    ListsGuides::registerServices();
}

// A note, a check number and a picture saved with a new registered expense land in its stored
// row and in the profile's attachment folder.
TEST_F(DetailRowsTest, SavedDetailsLandInTheStoredRowAndFolder) {
    auto editor = openNewExpense();
    // Types the digits 2 and 5 on the first amount line, which gives the sum of 25 looked for in
    // the database below.
    typeOnLine(0, {"2", "5"});
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    ui::testing::advance(0.02);
    ui::testing::type("Market");
    ASSERT_TRUE(ui::testing::tap("menu.check"));
    ui::testing::advance(0.02);
    auto check = std::dynamic_pointer_cast<TextFieldCell>(editor->cellWithIdentifier("checkNumberCell"));
    ASSERT_TRUE(check);
    ui::testing::type("77");
    editor->addImage(samplePicture());
    ui::testing::runUntilIdle();
    // A new row goes directly under the menu and pushes the earlier ones down, so the order is the
    // reverse of adding: note, check number, picture. A form built afresh uses a fixed order
    // instead, as the test with every detail row shows.
    EXPECT_EQ(section(*editor, 2),
              (Rows{"menuCell", "imageAttachmentCell", "checkNumberCell", "descriptionCell"}));
    // Pictures are staged in the background, so the test waits for that to finish before it saves.
    AttachmentLogic::waitUntilImagesStaged();
    tapSave(editor);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    const std::string key = delegate->saved->primaryKey();
    // All the values are matched in one query, so a count of 1 means that they landed together in
    // the row of the saved transaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = " + quoted(key) +
                    " AND `description` = 'Market' AND `checkNumber` = '77' AND `sum` = 25"),
              1);
    // Pictures lie in a folder named after the transaction's key, inside the profile's object
    // data.
    const auto folder = *provider->getObjectsDataPath() / key / "images";
    int pictures = 0;
    // A directory iterator throws on a missing folder. With this check the count stays 0 and the
    // test fails at the comparison instead.
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            pictures += entry.path().extension() == ".jpg" ? 1 : 0;
        }
    }
    EXPECT_EQ(pictures, 1);
}

// A registered expense with every detail row, on a phone in English, as people see it.
TEST_F(DetailRowsTest, EveryDetailRowOnAPhoneLooksRight) {
    // A light theme's row lines.
    environment->theme().current().colors["tableViewCellSeparatorColor"] =
        cg::Color(0.85, 0.85, 0.87, 1);
    auto editor = openNewExpense();
    // This is the editor's working transaction itself, so the values set below go straight into
    // the form's data.
    auto copy = editor->editingItem();
    auto classType = ClassType::create();
    classType->setName("Household");
    auto payee = Payee::create();
    payee->setName("Corner Shop");
    copy->setClassType(classType);
    copy->setPayee(payee);
    copy->setCheckNumber("1042");
    copy->setDescription("Weekly market");
    editor->addImage(samplePicture());
    // The values were set without the menu, so the form is rebuilt to list their rows.
    editor->configureTableViewDataSourceForTransaction(copy, true);
    ui::testing::runUntilIdle();
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "classTypeCell", "payeeCell",
                                         "checkNumberCell", "descriptionCell",
                                         "imageAttachmentCell"}));
    // The ground the shell's light look lays under the screen, which the form lets through.
    window->setBackgroundColor(cg::Color(0.95, 0.95, 0.97));
    // The layout is brought up to date before drawing, so the image shows the rows just added.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    // The rendering is written out before the comparison, so it is there to look at when the
    // golden image does not match.
    const auto out = fs::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / "EveryDetailRow.png";
    fs::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, fs::path(ORVANE_GOLDEN_DIR) / "EveryDetailRow.png"));
}

}  // namespace

}  // namespace orv::testing
