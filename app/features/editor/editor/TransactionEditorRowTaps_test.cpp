/*
 * Opens the transaction editor on new, imported and registered transactions, taps its rows and
 * badge as a user would, and checks which rows the form then shows and what the edited item holds.
 * The fixture supplies the wallet, the groceries category, the navigation stack and the recording
 * delegate. A test opens an editor, acts through tapRow or a tap by identifier, lets the UI
 * settle, then compares section 1 of the form with the expected row identifiers. The settling
 * matters, because a row tap may start a transition that pauses input. The last test goes on
 * through two pushed screens and Save, and checks the stored rows with a query.
 */
#include <filesystem>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/features/editor/editor/EndPeriodicityViewController.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/FloatingLabelTextView.h"

namespace orv::testing {

namespace {

using Rows = std::vector<std::string>;

class RowTapsTest : public EditorTest {
protected:
    std::shared_ptr<TransactionViewController> openNew() {
        return open([&](TransactionViewController& editor) {
            editor.setCategoryOrTransactionType(groceries);
            editor.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
        });
    }
    // An index past the end gives an empty list, so a form with too few sections fails the
    // comparison instead of reading out of range.
    static Rows section(TransactionViewController& editor, size_t index) {
        const auto& form = editor.cellArray();
        return index < form.size() ? form[index] : Rows{};
    }
    // ASSERT_TRUE leaves just this helper: when the row is missing, the failure is recorded with
    // its identifier, but the calling test carries on with its next line.
    static void tapRow(TransactionViewController& editor, const std::string& identifier) {
        auto path = UITableViewOVReusableCell::indexPathForIdentifier(*editor.tableView(),
                                                                      identifier);
        ASSERT_TRUE(path) << identifier;
        ui::testing::tapRow(editor.tableView(), *path);
        // A transition starts once the row's deselection ends; input pauses meanwhile.
        ui::testing::advance(1);
    }
    // True needs both signs, alpha below 0.6 and interaction switched off. A row without a cell
    // also gives false, so a false result does not prove that the row is on screen.
    static bool dimmed(TransactionViewController& editor, const std::string& identifier) {
        auto cell = editor.cellWithIdentifier(identifier);
        return cell && cell->contentView()->alpha() < 0.6 &&
               !cell->contentView()->isUserInteractionEnabled();
    }
    // The account is stored first and then looked up by its name, so the online account is
    // attached to the object the lookup returns.
    std::shared_ptr<Balance> bankAccount(const std::string& key) {
        account(key, "EUR");
        auto made = accountNamed(key);
        made->setOnlineAccount(std::make_shared<TestBankAccount>());
        return made;
    }
};

// The date row opens its picker and a second tap closes it again, restoring the bottom line.
TEST_F(RowTapsTest, DateRowTogglesItsPicker) {
    auto editor = openNew();
    tapRow(*editor, "dateCell");
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell", "datePickerCell"}));
    // Row 0 of section 1 is the date row. With the picker open beneath it, its bottom separator is
    // off.
    EXPECT_FALSE(editor->separatorLinesAt(ui::IndexPath::forRow(0, 1)).bottom);
    // Asserted rather than expected, since the next check dereferences the path.
    ASSERT_TRUE(editor->pickerIndexPath());
    EXPECT_DOUBLE_EQ(editor->tableView()->rectForRowAtIndexPath(*editor->pickerIndexPath()).height(),
                     162);
    tapRow(*editor, "dateCell");
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell"}));
    EXPECT_FALSE(editor->pickerIndexPath());
}

// Rows of a bank transaction in restricted mode: the category rows and the details react, the
// rest is dimmed and does nothing.
TEST_F(RowTapsTest, RestrictedBankTransaction) {
    auto bank = bankAccount("bank");
    auto item = make(Transaction::kExpense, Transaction::kClassImported, at(3, 9, 9), 12, groceries);
    item->setCashFlow(bank);
    item->setImportType(Transaction::kImportOnlineBanking);
    auto editor = open([&](TransactionViewController& e) { e.setItem(item); });
    // A precondition of the whole table: without restricted mode the expected dimming below would
    // mean nothing.
    ASSERT_TRUE(editor->viewModel()->isDisabledSelectionExceptCategory());
    struct Case {
        const char* row;
        bool usable;
    };
    const Case cases[] = {
        {"accountCell", false}, {"dateCell", false}, {"menuCell", true},
        {"categoryAmountCell", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(editor->isUsableInRestrictedMode(c.row), c.usable);
        // For this row just the rule is checked, not how its cell looks.
        if (std::string(c.row) != "categoryAmountCell") {
            EXPECT_EQ(dimmed(*editor, c.row), !c.usable);
        }
    }
    // A tap on a usable date row would add datePickerCell here, as DateRowTogglesItsPicker shows;
    // the unchanged section proves the tap was ignored.
    tapRow(*editor, "dateCell");
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell"}));
}

TEST_F(RowTapsTest, ClearedRowTapsInvertTheFlag) {
    // The flag is set in the stored row and in the wallet object alike, so the two agree when the
    // editor opens.
    sql("UPDATE `balance` SET `useReconcile` = 1 WHERE `primaryKey` = 'Wallet'");
    wallet()->setUseReconcile(true);
    auto editor = openNew();
    ASSERT_EQ(section(*editor, 1), (Rows{"dateCell", "reconcileCell"}));
    // Read from the item instead of assumed, so the test holds whichever value a new transaction
    // starts with.
    const bool before = editor->editingItem()->isCleared();
    tapRow(*editor, "reconcileCell");
    EXPECT_EQ(editor->editingItem()->isCleared(), !before);
    tapRow(*editor, "reconcileCell");
    EXPECT_EQ(editor->editingItem()->isCleared(), before);
}

// The badge switches a new registered expense to planned once and back; each further switch
// swaps the kept state, and the date no longer switches it.
TEST_F(RowTapsTest, BadgeSwitchesTheClassBackAndForth) {
    auto editor = openNew();
    ASSERT_TRUE(ui::testing::tap("editor.dateCell.badge"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_TRUE(editor->editingItem()->periodicity()->isOnce());
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell", "autoCellID", "plannedCell"}));
    // Type 4 marks the planned state. The next switch must show once again, and the one after it
    // must bring the 4 back, which proves that the state was kept and not built anew. Being a
    // repeating type, it also adds endPeriodicityCell.
    editor->editingItem()->periodicity()->setPeriodicityType(4);
    ASSERT_TRUE(ui::testing::tap("editor.dateCell.badge"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_TRUE(editor->editingItem()->periodicity()->isOnce());
    EXPECT_EQ(section(*editor, 1), (Rows{"dateCell"}));
    ASSERT_TRUE(ui::testing::tap("editor.dateCell.badge"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_EQ(editor->editingItem()->periodicity()->periodicityType(), 4);
    EXPECT_EQ(section(*editor, 1),
              (Rows{"dateCell", "autoCellID", "plannedCell", "endPeriodicityCell"}));
    // Chosen by hand: a date change keeps the class.
    editor->changeDate(at(3, 9));
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
}

// A registered transaction switched to planned: one detached from a series becomes once, one
// without its series the planned default.
TEST_F(RowTapsTest, SwitchToPlannedTable) {
    auto series = storeExpense(30, "Wallet", Transaction::kClassPlanned);
    struct Case {
        const char* name;
        std::string planKey;
    };
    // The first plan key names the series stored above; the second matches no stored transaction.
    const Case cases[] = {{"detached", series->primaryKey()}, {"series gone", "missing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 5,
                         groceries);
        item->setCashFlow(wallet());
        auto rule = Periodicity::create();
        // Type 0 with an end date is what the item brings along; after the switch the rule must
        // count as once in both cases.
        rule->setPeriodicityType(0);
        rule->setEndDate(at(9, 1));
        item->setPeriodicity(rule);
        item->setPlanPrimaryKey(c.planKey);
        auto editor = open([&](TransactionViewController& e) { e.setItemEditing(item); });
        editor->rollbackTransaction();
        EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
        ASSERT_TRUE(editor->editingItem()->periodicity());
        EXPECT_TRUE(editor->editingItem()->periodicity()->isOnce());
        // Takes this case's editor off the stack before the next case opens its own.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// A new expense dated tomorrow turns planned once; the repetition list makes it monthly; the
// end screen proposes a month ahead; Save stores a planned series.
TEST_F(RowTapsTest, PlannedSeriesThroughTheRepetitionScreens) {
    auto editor = openNew();
    // The two keys make 40, the sum that the query at the end looks for.
    typeOnLine(0, {"4", "0"});
    editor->changeDate(at(3, 11, 9));
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
    tapRow(*editor, "plannedCell");
    // The cast gives null when another screen is on top, so the assertion also proves which screen
    // the row opened.
    auto list = std::dynamic_pointer_cast<PeriodicityViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The 4 in this identifier is the periodicityType that the final query expects.
    ASSERT_TRUE(ui::testing::tap("periodicity.4"));
    ui::testing::advance(1);
    // Choosing a repetition closes the list without further help, unlike the end screen below,
    // which the test pops.
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(section(*editor, 1),
              (Rows{"dateCell", "autoCellID", "plannedCell", "endPeriodicityCell"}));
    tapRow(*editor, "endPeriodicityCell");
    auto end = std::dynamic_pointer_cast<EndPeriodicityViewController>(navigation->topViewController());
    ASSERT_TRUE(end);
    ASSERT_TRUE(ui::testing::tap("endPeriodicity.date"));
    ui::testing::advance(1);
    ASSERT_TRUE(editor->editingItem()->periodicity()->endDate());
    // The series starts on 3/11, so a month ahead is 4/11, and the end date covers that day to its
    // last moment.
    EXPECT_EQ(*editor->editingItem()->periodicity()->endDate(), OVDateBounds::endOfDay(at(4, 11)));
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    tapSave(editor);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    // The inner join counts a transaction only when its periodicity row was stored and linked.
    // Exactly 1 rules out a missing series as well as a duplicate.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` t JOIN `periodicity` p ON "
                    "p.`primaryKey` = t.`periodicityPrimaryKey` WHERE t.`isDeleted` = 0 AND "
                    "t.`transactionClassType` = 1 AND p.`periodicityType` = 4 AND t.`sum` = 40"),
              1);
}

}  // namespace

}  // namespace orv::testing
