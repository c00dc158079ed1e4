/*
 * Drives the account editor through gtest cases: each builds an account, opens the editor on it,
 * acts through its methods or simulated taps and typing, and then checks table rows, SQL rows,
 * recorded calls and the navigation stack. All but the last case work on screenTab's stack; the
 * last takes the controller from the registry and presents it on a pad. Bank hooks and backups are
 * recorders whose call lists are compared whole, so order counts and table-driven cases clear them
 * between rows. Results are usually read after runUntilIdle or settle, because presenting, closing
 * and recounting finish on later turns of the loop.
 */
#include "app/features/accounts/editor/BalanceEditViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/features/accounts/editor/testing/AccountsEditorTestFixture.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "platform/ui/NavigationController.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Ids = std::vector<std::vector<std::string>>;

// These strings serve twice: rowIds is compared with them, and tap is given them to find a row.
// They have to stay equal to the identifiers the editor puts on its cells.
constexpr const char* kAmount = "accountEditor.amount";
constexpr const char* kDebt = "accountEditor.debt";
constexpr const char* kCurrency = "accountEditor.currency";
constexpr const char* kOnline = "accountEditor.onlineAccount";
constexpr const char* kDuplicates = "accountEditor.duplicates";
constexpr const char* kBank = "accountEditor.bank";
constexpr const char* kReconcile = "accountEditor.reconcile";
constexpr const char* kCleared = "accountEditor.defaultCleared";
constexpr const char* kNote = "accountEditor.description";
constexpr const char* kRestore = "accountEditor.restore";
constexpr const char* kDelete = "accountEditor.delete";

// Adds to the shared fixture a bank-account builder, a way to enter a name, and a counter of
// change notices that starts counting at its first use.
class BalanceEditorTest : public testing::AccountsEditorTest {
protected:
    // Bank and source both matter to the save cases: replacing a link by one that differs in
    // either is expected to remove the old connection, while a mere change of identifier keeps it.
    std::shared_ptr<testing::EditorBankAccount> bankAccount(const std::string& identifier,
                                                            const std::string& bank,
                                                            int32_t source = 1) {
        return std::make_shared<testing::EditorBankAccount>(identifier, bank, source);
    }
    // Sets the visible text and then calls the view's return handler by hand with the same
    // untrimmed string, so the field and the editor's callback agree. Trimming is left to the
    // editor.
    void setName(BalanceEditViewController& editor, const std::string& name) {
        auto field = editor.guideEditView()->nameField();
        field->setText(name);
        editor.guideEditView()->returnStringHandler()(name);
    }
    // How often the account logic told its observers of a change since the last call.
    int notices() {
        // Registration waits for the first call, so changes made before it are not counted. A test
        // therefore calls this once before the action to start from zero, and once after it to
        // read the result.
        if (!watcher_) {
            watcher_ = std::make_shared<fnd::Object>();
            balances->addTarget(watcher_, [this] { ++notices_; });
        }
        // The recounts earlier saves started notify too: they are waited out first.
        settle();
        // The counter is read and zeroed in one step, so each call covers only the time since the
        // previous one.
        return std::exchange(notices_, 0);
    }
    // Acts as the target object for addTarget, and its being set marks that the observer is
    // already registered, which keeps one change from being counted twice.
    std::shared_ptr<fnd::Object> watcher_;
    int notices_ = 0;
};

// Each case opens the editor on one kind of account and compares the full layout, section by
// section. Unlinked cash and card accounts also go through switching reconciliation on and off.
TEST_F(BalanceEditorTest, RowsFollowKindLinkRestrictionsHiddenAndNew) {
    struct Case {
        const char* name;
        // Unlinked accounts of kind 0 and 1 have the bank and reconcile rows, and kind 1 adds the
        // debt row. Kinds 2 and 3 show just amount, currency and note in the first section.
        int32_t kind;
        bool linked;
        bool restricted;
        // Chooses bank "DUP" instead of "B1". As the hooks name "DUP" as the duplicates bank, only
        // such an account is expected to get the duplicates row.
        bool duplicatesBank;
        bool hidden;
        bool isNew;
        // One inner list per table section, from top to bottom. A hidden asset, for instance, has
        // three: its fields, then restore, then delete.
        Ids rows;
    };
    // The cases fix these rules: a link replaces the bank and reconcile rows with the online row,
    // delete is absent for new and for restricted accounts, and restore appears only for hidden
    // ones, even when they are restricted.
    const std::vector<Case> cases = {
        {"new cash",
         0,
         false,
         false,
         false,
         false,
         true,
         {{kAmount, kCurrency, kBank, kReconcile, kNote}}},
        {"new card",
         1,
         false,
         false,
         false,
         false,
         true,
         {{kAmount, kDebt, kCurrency, kBank, kReconcile, kNote}}},
        {"new asset", 2, false, false, false, false, true, {{kAmount, kCurrency, kNote}}},
        {"liability",
         3,
         false,
         false,
         false,
         false,
         false,
         {{kAmount, kCurrency, kNote}, {kDelete}}},
        {"hidden asset",
         2,
         false,
         false,
         false,
         true,
         false,
         {{kAmount, kCurrency, kNote}, {kRestore}, {kDelete}}},
        {"linked cash",
         0,
         true,
         false,
         false,
         false,
         false,
         {{kAmount, kCurrency, kOnline, kNote}, {kDelete}}},
        {"linked card, duplicates",
         1,
         true,
         false,
         true,
         false,
         false,
         {{kAmount, kDebt, kCurrency, kOnline, kDuplicates, kNote}, {kDelete}}},
        {"linked, restricted",
         0,
         true,
         true,
         false,
         false,
         false,
         {{kAmount, kCurrency, kOnline, kNote}}},
        {"hidden linked, restricted",
         0,
         true,
         true,
         false,
         true,
         false,
         {{kAmount, kCurrency, kOnline, kNote}, {kRestore}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Balance> account;
        // A new account is just created in memory and given its kind, while the others go through
        // addAccount with an amount of 10 and the hidden flag.
        if (c.isNew) {
            account = Balance::create();
            account->setBalanceType(c.kind);
        } else {
            account = addAccount(c.name, c.kind, 10, c.hidden);
        }
        // The link has to be in place before the editor is shown, because the rows and the footer
        // are checked straight after opening.
        if (c.linked) {
            auto bound = bankAccount(std::string("ob-") + c.name, c.duplicatesBank ? "DUP" : "B1");
            bound->restricted = c.restricted;
            account->setOnlineAccount(bound);
        }
        editorHooks->duplicatesBank = "DUP";
        auto editor = showEditor(account, c.isNew);
        // Comparing the nested lists checks the order of rows and the split into sections as well
        // as which rows exist.
        EXPECT_EQ(rowIds(*editor), c.rows);
        // A linked account's amounts and currency are not editable; its footer holds the
        // online-banking button.
        auto field = editor->amountCell()->textField();
        EXPECT_EQ(editor->tableView()->tableFooterView() != nullptr, c.linked);
        // Text with an alpha below 1 is the sign looked for here that the amount row is dimmed.
        EXPECT_EQ(editor->amountCell()->textColor().alpha() < 1, c.linked);
        // Only these accounts have a reconcile row, so the switch is not touched for any other
        // case.
        if (!c.linked && (c.kind == 0 || c.kind == 1)) {
            // Switching reconciliation on inserts the default-cleared row right below it; off
            // removes i
            editor->reconcileCell()->switchControl()->setOn(true);
            // The handler is called directly after the switch is set, so the editor gets both the
            // control's new state and the event that goes with it.
            editor->reconcileChanged(true);
            auto rows = rowIds(*editor).front();
            auto at = std::find(rows.begin(), rows.end(), kReconcile);
            ASSERT_NE(at, rows.end());
            // This has to hold before the next line dereferences at + 1: if reconcile were the
            // last row, that would read past the end of the vector.
            ASSERT_NE(at + 1, rows.end());
            EXPECT_EQ(*(at + 1), kCleared);
            // The table view's own count is compared with the list of identifiers, so a row added
            // to one but not to the other is noticed.
            EXPECT_EQ(editor->tableView()->numberOfRowsInSection(0), int64_t(rows.size()));
            editor->reconcileCell()->switchControl()->setOn(false);
            editor->reconcileChanged(false);
            EXPECT_EQ(rowIds(*editor), c.rows);
            EXPECT_EQ(editor->tableView()->numberOfRowsInSection(0), int64_t(c.rows[0].size()));
        }
        // The editor is popped without animation and the loop drained, so the next case opens its
        // editor from the root screen.
        screenTab->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// Without a linked-account row of online banking's, the link shows as "name (bank)" and a tap
// offers to disconnect it (unless restricted, when the tap does nothing).
TEST_F(BalanceEditorTest, TheLinkShowsAsNameAndBankAndATapOffersToDisconnect) {
    // The link is set on the in-memory account before opening, and the same bank object is kept to
    // compare by pointer after the sheet is cancelled.
    auto account = addAccount("Current", Balance::kCashFlow, 1);
    auto bound = bankAccount("l1", "B7");
    account->setOnlineAccount(bound);
    auto editor = showEditor(account, false);
    // The cast is also a check: it succeeds only if the row is a plain title cell.
    auto row = std::dynamic_pointer_cast<TitleTextCell>(editor->onlineAccountCell());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), "Checking (Bank B7)");
    ui::testing::tap(std::string(kOnline));
    ui::testing::runUntilIdle();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle().value_or(""), "Checking (Bank B7)");
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    EXPECT_EQ(account->onlineAccount(), bound);

    // The flag is flipped on the same bank object while the editor stays open, so the row has to
    // look at it when tapped and not rely on its state at opening.
    bound->restricted = true;
    ui::testing::tap(std::string(kOnline));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(ui::testing::presentedAlert());
}

// A new credit card covers the titles and the Save button; a hidden cash account then covers the
// delete sheet and restoring.
TEST_F(BalanceEditorTest, TitlesSaveStateAndTheDeleteSheetFollowTheAccount) {
    auto card = Balance::create();
    card->setBalanceType(Balance::kCreditCard);
    auto editor = showEditor(card, true);
    EXPECT_EQ(editor->navigationItem()->title(), "Credit card");
    EXPECT_EQ(editor->amountCell()->titleLabel()->text(), "Credit limit:");
    EXPECT_EQ(editor->debtCell()->titleLabel()->text(), "Card balance:");
    // The name field takes the keyboard on a new account's first appearance.
    EXPECT_TRUE(editor->guideEditView()->nameField()->isFirstResponder());
    // Save follows the name without its surrounding spaces. The typing below gives "   ", which
    // keeps it off, then "   x", which turns it on, and deleting one character returns to "   "
    // and turns it off again.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    ui::testing::type("   ");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    ui::testing::type("x");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    ui::testing::deleteBackward(1);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    screenTab->popToRootViewControllerAnimated(false);

    // The last argument makes the account hidden, which is what gives the editor its restore row
    // beside the delete row.
    auto hidden = addAccount("Old", Balance::kCashFlow, 1, true);
    auto shown = showEditor(hidden, false);
    EXPECT_EQ(shown->amountCell()->titleLabel()->text(), "Accounts");
    // The two buttons sit in separate sections but are expected to have the same width.
    EXPECT_DOUBLE_EQ(shown->deleteCell()->buttonWidthConstraint()->constant(),
                     shown->restoreCell()->buttonWidthConstraint()->constant());
    shown->showDeleteSheet();
    ui::testing::runUntilIdle();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title());
    }
    // The sheet's actions are compared in order. Cancelling it leaves the account in place for the
    // restore step that follows.
    EXPECT_EQ(titles, (std::vector<std::string>{"Delete", "Cancel"}));
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));

    // Restore brings the account back and closes the editor.
    ui::testing::tap(std::string(kRestore));
    settle();
    EXPECT_FALSE(hidden->isHidden());
    EXPECT_NE(screenTab->topViewController(), shown);
}

// Each amount row has a current currency and a base currency, and the editor has the account's
// own. The steps below check which of these a pick is allowed to move.
TEST_F(BalanceEditorTest, ACurrencyPickedOnARowChangesOnlyThatRow) {
    auto usd = Currency::create();
    usd->setKey("USD");
    usd->setSymbol("$");
    usd->setRate(1.1);
    auto gbp = Currency::create();
    gbp->setKey("GBP");
    gbp->setSymbol("£");
    gbp->setRate(0.9);
    // A card is used because it has two amount rows, so one can change while the other shows that
    // it did not.
    auto card = addAccount("Card", Balance::kCreditCard, 0);
    auto editor = showEditor(card, false);
    auto eur = editor->currency();
    ASSERT_TRUE(eur);

    // Without a registered list the row opens nothing.
    ControllerRegistry::remove(kCurrencyListControllerIdentifier);
    // Though no list opens, this call still marks the amount row as the one the next pick is for;
    // the USD chosen below lands there and leaves the debt row and the account on EUR.
    editor->openCurrencyList(editor->amountCell());
    EXPECT_EQ(screenTab->topViewController(), editor);

    editor->currencySelected(usd);
    EXPECT_EQ(editor->amountCell()->currentCurrency()->key(), "USD");
    EXPECT_EQ(editor->amountCell()->baseCurrency()->key(), "EUR");
    EXPECT_EQ(editor->debtCell()->currentCurrency()->key(), "EUR");
    EXPECT_EQ(editor->currency()->key(), "EUR");

    // The account's currency moves every row's base, and the current one where they matched.
    editor->openCurrencyList(nullptr);
    // With no row given, the pick is for the account. The amount row was USD over EUR, so it keeps
    // USD and only its base becomes GBP; the debt row was EUR over EUR, so both of its currencies
    // become GBP.
    editor->currencySelected(gbp);
    EXPECT_EQ(editor->amountCell()->currentCurrency()->key(), "USD");
    EXPECT_EQ(editor->amountCell()->baseCurrency()->key(), "GBP");
    EXPECT_EQ(editor->debtCell()->currentCurrency()->key(), "GBP");
    EXPECT_EQ(editor->debtCell()->baseCurrency()->key(), "GBP");
    EXPECT_EQ(editor->currency()->key(), "GBP");
    EXPECT_EQ(editor->currencyCell()->detailLabel()->text(), "GBP");

    // Anything but a currency changes nothing.
    editor->currencySelected(std::make_shared<fnd::Object>());
    EXPECT_EQ(editor->currency()->key(), "GBP");
}

// Save on a template profile with recording bank-link hooks and backups.
TEST_F(BalanceEditorTest, SaveWritesWhatChangedAndCommitsTheBankLink) {
    // The key is known only at run time, so the table writes the word PROFILE, and the loop puts
    // the key in its place before comparing.
    const std::string profile = provider->accountPrimaryKey();
    struct Case {
        const char* name;
        // Does the whole scenario and hands back the account and the editor through its
        // references. The editor has to be set, since the loop compares it with the top screen
        // afterwards.
        std::function<void(std::shared_ptr<Balance>&, std::shared_ptr<BalanceEditViewController>&)>
            run;
        // The bank hook calls expected, in order. An empty list means that saving must not reach
        // the bank hooks at all.
        std::vector<std::string> calls;
        std::vector<std::string> backupCalls;
        std::vector<std::string> handlers;
    };
    std::vector<std::string> handlers;
    // Records both callbacks in one list, so their order is checked too. The select handler is
    // expected after every save here, whereas the save handler stays silent when nothing was
    // written, as for the unchanged linked account.
    auto watch = [&handlers](BalanceEditViewController& editor) {
        editor.setSelectValueHandler([&handlers](const std::shared_ptr<Balance>& saved) {
            handlers.push_back("select " + saved->name());
        });
        editor.setSaveHandler([&handlers] { handlers.push_back("save"); });
    };
    const std::vector<Case> cases = {
        {"new cash account of 100 gets its opening balance",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = Balance::create();
             editor = showEditor(account, true);
             watch(*editor);
             // The spaces around the name have to be gone from the account once it is saved.
             setName(*editor, "  Cash  ");
             editor->amountCell()->setValue(100);
             editor->saveButtonClick();
             EXPECT_EQ(account->name(), "Cash");
             EXPECT_DOUBLE_EQ(openingSum(account->primaryKey()), 100);
             // An opening amount must not also be booked as a type 8 row, the type the next case
             // finds its adjustment under.
             EXPECT_EQ(systemRows(account->primaryKey(), 8), 0);
         },
         {},
         {},
         {"select Cash", "save"}},
        {"100 to 80 books an adjustment of -20",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Purse", Balance::kCashFlow, 100);
             editor = showEditor(account, false);
             watch(*editor);
             editor->amountCell()->setValue(80);
             editor->saveButtonClick();
             EXPECT_EQ(systemRows(account->primaryKey(), 8), 1);
             // The adjustment is the new amount less the old one: 80 - 100 = -20, stored with its
             // sign.
             EXPECT_DOUBLE_EQ(number("SELECT `sum` FROM `transactions` WHERE "
                                     "`transactionType` = 8 AND `cashFlowPrimaryKey` = '" +
                                     account->primaryKey() + "'"),
                              -20);
         },
         {},
         {},
         {"select Purse", "save"}},
        {"an unchanged linked account writes nothing",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Linked", Balance::kCashFlow, 40);
             account->setOnlineAccount(bankAccount("a", "B1"));
             editor = showEditor(account, false);
             watch(*editor);
             // Starts the counter and drops what adding the account caused, so the reading after
             // the click covers the save alone.
             notices();
             editor->saveButtonClick();
             EXPECT_EQ(notices(), 0);
         },
         {},
         {},
         {"select Linked"}},
        {"an unchanged unlinked account is still written",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Unchanged", Balance::kCashFlow, 40);
             editor = showEditor(account, false);
             watch(*editor);
             notices();
             editor->saveButtonClick();
             // Only the fact that something was written is checked, as the number of notices one
             // save gives is not fixed here.
             EXPECT_GT(notices(), 0);
         },
         {},
         {},
         {"select Unchanged", "save"}},
        {"another bank's account replaces the link and removes the connection",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Relinked", Balance::kCashFlow, 40);
             account->setOnlineAccount(bankAccount("a", "B1"));
             editor = showEditor(account, false);
             watch(*editor);
             // The swap has to come after the editor is opened. The editor then has "a" as the
             // link it started with and finds "b" on the account at save, and that difference
             // leads to the disconnect.
             account->setOnlineAccount(bankAccount("b", "B2"));
             editor->saveButtonClick();
         },
         {"disconnect a remove", "bankUsed B2", "load Relinked"},
         {"ifNeed PROFILE"},
         {"select Relinked", "save"}},
        {"another account of the same bank keeps the connection",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Sibling", Balance::kCashFlow, 40);
             account->setOnlineAccount(bankAccount("a", "B1"));
             editor = showEditor(account, false);
             watch(*editor);
             // Bank B1 and source 1 are the same for both links and only the identifier moves from
             // "a" to "c", so the old account is given up with "keep" and the connection lives on
             // for the new one.
             account->setOnlineAccount(bankAccount("c", "B1"));
             editor->saveButtonClick();
         },
         {"disconnect a keep", "bankUsed B1", "load Sibling"},
         {"ifNeed PROFILE"},
         {"select Sibling", "save"}},
        {"the same bank under another provider removes the connection",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Moved", Balance::kCashFlow, 40);
             account->setOnlineAccount(bankAccount("a", "B1", 1));
             editor = showEditor(account, false);
             watch(*editor);
             // The bank is still B1, but the source goes from 1 to 2, which is enough for the old
             // connection to be removed.
             account->setOnlineAccount(bankAccount("c", "B1", 2));
             editor->saveButtonClick();
         },
         {"disconnect a remove", "bankUsed B1", "load Moved"},
         {"ifNeed PROFILE"},
         {"select Moved", "save"}},
        {"a first link makes a backup and loads",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Fresh", Balance::kCashFlow, 40);
             editor = showEditor(account, false);
             watch(*editor);
             // The connect flow starts the funnel and links the in-memory accoun
             editor->prepareForSegue(
                 *std::make_shared<ui::StoryboardSegue>(BalanceEditViewController::kConnectSegue,
                                                        editor, ui::create<ui::ViewController>()),
                 nullptr);
             // The segue above has already started the funnel, so this save also reports
             // "analytics loader". The relinking cases skip the segue, and so expect no analytics
             // calls. With no earlier link there is nothing to disconnect either.
             account->setOnlineAccount(bankAccount("d", "B3", 3));
             editor->saveButtonClick();
         },
         {"analytics start", "bankUsed B3", "analytics loader", "load Fresh"},
         {"ifNeed PROFILE"},
         {"select Fresh", "save"}},
        {"unlinking removes the connection and loads nothing",
         [&](std::shared_ptr<Balance>& account,
             std::shared_ptr<BalanceEditViewController>& editor) {
             account = addAccount("Unlinked", Balance::kCashFlow, 40);
             account->setOnlineAccount(bankAccount("a", "B1"));
             editor = showEditor(account, false);
             watch(*editor);
             editor->showDisconnectAlert();
             ui::testing::runUntilIdle();
             ASSERT_TRUE(ui::testing::tapAlertButton("Disconnect"));
             // The rows are back to those of an unlinked cash account before Save is clicked.
             EXPECT_EQ(rowIds(*editor).front(),
                       (std::vector<std::string>{kAmount, kCurrency, kBank, kReconcile, kNote}));
             editor->saveButtonClick();
         },
         {"disconnect a remove"},
         {},
         {"select Unlinked", "save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test body on one fixture, so calls left by the previous case would
        // otherwise be counted in this one.
        editorHooks->calls.clear();
        backups->calls.clear();
        handlers.clear();
        std::shared_ptr<Balance> account;
        std::shared_ptr<BalanceEditViewController> editor;
        // An ASSERT that fails inside the scenario leaves only that lambda, and the checks below
        // still run.
        c.run(account, editor);
        ui::testing::runUntilIdle();
        EXPECT_EQ(editorHooks->calls, c.calls);
        std::vector<std::string> expectedBackups;
        for (auto call : c.backupCalls) {
            // Works on a copy, as the cases are const. PROFILE has 7 letters, so "ifNeed PROFILE"
            // becomes "ifNeed " and the key. Every entry must contain the word: without it find
            // returns npos and replace throws std::out_of_range.
            expectedBackups.push_back(call.replace(call.find("PROFILE"), 7, profile));
        }
        EXPECT_EQ(backups->calls, expectedBackups);
        EXPECT_EQ(handlers, c.handlers);
        // A successful save closes the editor.
        EXPECT_NE(screenTab->topViewController(), editor);
        screenTab->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// The link given up is disconnected inside the save, after the account's row is written: a save
// the store refuses disconnects nothing and the account keeps its stored link; one that goes
// through disconnects with the new row already in place and the savepoint still open.
TEST_F(BalanceEditorTest, TheOldLinkIsGivenUpOnlyByASaveThatIsWritten) {
    auto account = addAccount("Relinked", Balance::kCashFlow, 40);
    account->setOnlineAccount(bankAccount("a", "B1"));
    // Writes link "a" to the account's row first, so the refused save has a stored link to fall
    // back to.
    ASSERT_TRUE(balances->editObject(account, {.perform = false}).ok());
    auto editor = showEditor(account, false);
    account->setOnlineAccount(bankAccount("b", "B2"));
    setName(*editor, "Relinked twice");
    // Ends in AND so that each check can add its own condition; a count of 1 means this account's
    // row exists and meets it.
    const std::string row =
        "SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = '" + account->primaryKey() + "' AND ";
    // The trigger makes every UPDATE of the table fail with an error, which lets the save run
    // until it writes the account and no further.
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER `refuse_balance` BEFORE UPDATE ON `balance` "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    editorHooks->calls.clear();
    editor->saveButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(editorHooks->calls.empty());
    EXPECT_EQ(screenTab->topViewController(), editor);
    // The flag has to be cleared after a failure, because a click during a started save is ignored
    // and the second attempt below would then do nothing.
    EXPECT_FALSE(editor->isStartedSaving());
    EXPECT_EQ(count(row + "`obAccountIdentifier` = 'a' AND `name` = 'Relinked'"), 1);
    // The record goes back to its row, link included: nothing was given up.
    ASSERT_TRUE(account->onlineBankAccount());
    EXPECT_EQ(account->onlineBankAccount()->identifier(), "a");

    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_balance`"), SQLITE_DONE);
    // The refused save put link "a" back on the record, so "b" has to be set again. The name is
    // not entered again: the editor still holds "Relinked twice".
    account->setOnlineAccount(bankAccount("b", "B2"));
    // No COUNT can give -1, so finding 1 later also proves that the hook ran.
    int64_t rowSeen = -1;
    bool inSavepoint = false;
    // Runs in the middle of the disconnect call and notes what the database looks like at that
    // moment, which could not be told once the save is over.
    editorHooks->whileDisconnecting = [&] {
        rowSeen = count(row + "`name` = 'Relinked twice'");
        inSavepoint = provider->inTransactionOnThisThread();
    };
    editor->saveButtonClick();
    ui::testing::runUntilIdle();
    // The lambda refers to locals of this test, so it is removed before they go out of scope.
    editorHooks->whileDisconnecting = nullptr;
    // The list was cleared before the refused save, which added nothing, so these are the calls of
    // the second save alone.
    EXPECT_EQ(editorHooks->calls, (std::vector<std::string>{"disconnect a remove", "bankUsed B2",
                                                            "load Relinked twice"}));
    EXPECT_EQ(rowSeen, 1);
    EXPECT_TRUE(inSavepoint);
    EXPECT_EQ(count(row + "`obAccountIdentifier` = 'b'"), 1);
}

// With online banking off no bank account can be rebuilt from a row: saving a linked account
// then keeps its link in memory and in its row.
TEST_F(BalanceEditorTest, SavingALinkedAccountWithOnlineBankingOffKeepsTheLink) {
    auto account = addAccount("Linked", Balance::kCashFlow, 40);
    account->setOnlineAccount(bankAccount("a", "B1"));
    // The link is stored while online banking is still on, so the row has an identifier that the
    // later save could lose.
    ASSERT_TRUE(balances->editObject(account, {.perform = false}).ok());
    // The hooks are taken away before the editor opens, so opening, saving and reloading all run
    // without them.
    OnlineBankingHooks::setShared(nullptr);
    auto editor = showEditor(account, false);
    setName(*editor, "Linked renamed");
    editor->saveButtonClick();
    settle();
    EXPECT_NE(screenTab->topViewController(), editor);
    ASSERT_TRUE(account->onlineBankAccount());
    EXPECT_EQ(account->onlineBankAccount()->identifier(), "a");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = '" + account->primaryKey() +
              "' AND `obAccountIdentifier` = 'a' AND `name` = 'Linked renamed'"),
        1);
    OnlineBankingHooks::setShared(std::make_shared<testing::EditorOnlineBanking>());
}

// Covers the two ways a click on Save does nothing: a name of spaces alone, and a save that is
// already under way.
TEST_F(BalanceEditorTest, AnEmptyNameIsRefusedAndASecondTapIsIgnored) {
    auto account = Balance::create();
    auto editor = showEditor(account, true);
    int selected = 0;
    editor->setSelectValueHandler([&](const std::shared_ptr<Balance>&) { ++selected; });
    // The refusal has to leave no trace: no callback, no started-saving flag, no row in the table,
    // and the editor still on top.
    setName(*editor, "   ");
    editor->saveButtonClick();
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(editor->isStartedSaving());
    EXPECT_EQ(screenTab->topViewController(), editor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = '" +
                    account->primaryKey() + "'"),
              0);

    // The two clicks follow each other without the loop running in between, so the second meets
    // the first one's state. One callback and one type 7 transaction show that the account was not
    // saved twice.
    setName(*editor, "Once");
    editor->saveButtonClick();
    editor->saveButtonClick();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 7 AND "
                    "`cashFlowPrimaryKey` = '" +
                    account->primaryKey() + "'"),
              1);
}

// The link is changed in memory while the editor is open, as a connect flow would do, and Cancel
// has to undo it although nothing was saved.
TEST_F(BalanceEditorTest, CancelPutsTheOldLinkBackAndEndsTheConnectFunnel) {
    auto account = addAccount("Plain", Balance::kCashFlow, 5);
    auto editor = showEditor(account, false);
    editor->prepareForSegue(
        *std::make_shared<ui::StoryboardSegue>(BalanceEditViewController::kConnectSegue, editor,
                                               ui::create<ui::ViewController>()),
        nullptr);
    account->setOnlineAccount(bankAccount("x", "B9"));
    ui::testing::tap(editor->cancelButton());
    ui::testing::runUntilIdle();
    // The account had no link when the editor opened, so putting the old one back means having
    // none.
    EXPECT_FALSE(account->onlineAccount());
    // Cancel closes the funnel that the segue started. No disconnect is expected, since the
    // dropped link was never saved.
    EXPECT_EQ(editorHooks->calls,
              (std::vector<std::string>{"analytics start", "analytics complete 2"}));
    EXPECT_NE(screenTab->topViewController(), editor);
}

// Reconnecting runs in steps: fetch the connection, delete it, then connect again in a way that
// depends on the account's source. The cases stop this chain at different points.
TEST_F(BalanceEditorTest, TheOnlineBankingMenuReconnectsByProvider) {
    struct Case {
        const char* name;
        int32_t source;
        // What the fetch returns: an id, an error, or neither. With neither, the flow ends after
        // the fetch, with no alert and the editor still open.
        AccountsScreenHooks::ConnectionResult connection;
        std::optional<fnd::Error> deleteError;
        std::vector<std::string> calls;
        bool popped;
        bool alert;
    };
    // The two partner cases differ only in the error code. Code 6 is taken as there being no
    // connection, so the delete is skipped and connecting goes on; code 5 ends the flow with an
    // alert.
    const std::vector<Case> cases = {
        {"Salt Edge: delete, then the coordinator",
         1,
         {std::string("c1"), std::nullopt},
         std::nullopt,
         {"fetch B1", "deleteConnection c1", "coordinator reconnect B1"},
         true,
         false},
        {"Plaid: delete, then the provider",
         3,
         {std::string("c3"), std::nullopt},
         std::nullopt,
         {"fetch B1", "deleteConnection c3", "provider connect B1"},
         true,
         false},
        {"another source only pops",
         7,
         {std::string("c7"), std::nullopt},
         std::nullopt,
         {"fetch B1", "deleteConnection c7"},
         true,
         false},
        {"a missing partners connection connects afresh",
         2,
         {std::nullopt, fnd::Error("OBPartnersProviderError", 6)},
         std::nullopt,
         {"fetch B1", "coordinator reconnect B1"},
         true,
         false},
        {"another error is shown",
         2,
         {std::nullopt, fnd::Error("OBPartnersProviderError", 5)},
         std::nullopt,
         {"fetch B1"},
         false,
         true},
        {"a failed delete is shown",
         1,
         {std::string("c1"), std::nullopt},
         fnd::Error("OBProviderError", 1),
         {"fetch B1", "deleteConnection c1"},
         false,
         true},
        {"neither connection nor error stops", 1, {}, std::nullopt, {"fetch B1"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editorHooks->calls.clear();
        editorHooks->connection = c.connection;
        editorHooks->deleteError = c.deleteError;
        auto account = addAccount(c.name, Balance::kCashFlow, 1);
        // The source given here decides the last step: 1 and 2 go to the coordinator, 3 to the
        // provider, and 7 to neither.
        account->setOnlineAccount(bankAccount("a", "B1", c.source));
        auto editor = showEditor(account, false);
        // Opens the menu sheet, which needs a turn of the loop before its Reconnect button can be
        // tapped.
        editor->onlineBankingButtinClicked();
        ui::testing::runUntilIdle();
        ASSERT_TRUE(ui::testing::tapAlertButton("Reconnect"));
        ui::testing::runUntilIdle();
        EXPECT_EQ(editorHooks->calls, c.calls);
        EXPECT_EQ(screenTab->topViewController() != editor, c.popped);
        auto alert = ui::testing::presentedAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            // Closes the alert so that the next case does not find it still up. The first action's
            // title is tried only if there is no button named OK.
            ASSERT_TRUE(ui::testing::tapAlertButton("OK") ||
                        ui::testing::tapAlertButton(alert->actions().front()->title()));
        }
        screenTab->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

TEST_F(BalanceEditorTest, TheMenuOffersTheResetOnlyWithAStoredPageId) {
    auto account = addAccount("Paged", Balance::kCashFlow, 1);
    account->setOnlineAccount(bankAccount("p", "B5", 1));
    auto editor = showEditor(account, false);
    // Opens the menu and returns its titles but leaves the sheet up, so a button has to be tapped
    // before the menu is opened again.
    auto menu = [&] {
        editor->onlineBankingButtinClicked();
        ui::testing::runUntilIdle();
        std::vector<std::string> titles;
        if (auto sheet = ui::testing::presentedAlert()) {
            for (const auto& action : sheet->actions()) {
                titles.push_back(action->title());
            }
        }
        return titles;
    };
    EXPECT_EQ(menu(), (std::vector<std::string>{"Reconnect", "Send diagnostic data", "Cancel"}));
    ASSERT_TRUE(ui::testing::tapAlertButton("Send diagnostic data"));
    // The key is the bank and the account identifier joined by a slash, here B5 and p.
    editorHooks->storedIds.insert("B5/p");
    EXPECT_EQ(menu(), (std::vector<std::string>{"Reconnect", "Send diagnostic data",
                                                "Reset last loaded transaction", "Cancel"}));
    ASSERT_TRUE(ui::testing::tapAlertButton("Reset last loaded transaction"));
    EXPECT_EQ(editorHooks->calls, (std::vector<std::string>{"diagnostics", "saveNextId none B5"}));
    // Back to three entries: the reset removed the stored id, and with it the menu item.
    EXPECT_EQ(menu().size(), 3u);
}

// Stand-ins of the reference-list screens, registered by identifier.
class CurrencyListStandIn : public ui::ViewController, public CurrencyListPicking {
public:
    void setReturnValueHandler(ReturnValueHandler handler) override {
        handler_ = std::move(handler);
    }
    // Public so that a test can call it with a currency, as if the user had picked one in the
    // list.
    ReturnValueHandler handler_;
};
class IconPickerStandIn : public ui::ViewController, public IconManagerPicking {
public:
    void setPresentViewController(const std::weak_ptr<ui::ViewController>& screen) override {
        screen_ = screen;
    }
    void setPickerAction(PickerAction action) override { action_ = std::move(action); }
    std::weak_ptr<ui::ViewController> screen_;
    PickerAction action_;
};

// Goes through the real taps and the registry, where the currency test above calls the editor's
// methods directly.
TEST_F(BalanceEditorTest, RegisteredPickersOpenFromTheCurrencyRowAndTheIcon) {
    std::shared_ptr<CurrencyListStandIn> list;
    std::shared_ptr<IconPickerStandIn> icons;
    // The factory runs when the editor asks for the screen and stores the result in the local, so
    // a non-null list shows that the tap reached the registry.
    ControllerRegistry::add(kCurrencyListControllerIdentifier, [&] {
        list = ui::create<CurrencyListStandIn>();
        return list;
    });
    ControllerRegistry::add(kIconManagerControllerIdentifier, [&] {
        icons = ui::create<IconPickerStandIn>();
        return icons;
    });
    auto account = addAccount("Icons", Balance::kOtherAsset, 1);
    auto editor = showEditor(account, false);
    ui::testing::tap(std::string(kCurrency));
    ui::testing::advance(0.2);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(list);
    EXPECT_EQ(screenTab->topViewController(), list);
    auto usd = Currency::create();
    usd->setKey("USD");
    // The pick made through the currency row is for the account itself, so it is the editor's
    // currency that is checked below.
    list->handler_(usd);
    screenTab->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->currency()->key(), "USD");

    ui::testing::tap(std::string("guideEdit.image"));
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->screen_.lock(), editor);
    // The picked string is expected to become the editor's image name unchanged.
    icons->action_("470");
    EXPECT_EQ(editor->imageName(), "470");
    // The factories refer to locals of this test, so they must not stay registered after it
    // returns.
    ControllerRegistry::remove(kCurrencyListControllerIdentifier);
    ControllerRegistry::remove(kIconManagerControllerIdentifier);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The editor in its navigation controller presented over the tab on a tablet.
class BalanceEditorPadTest : public testing::AccountsEditorTest {
protected:
    // Sets up the base fixture with the pad environment and gives the shell a keypad, which the
    // editor is expected to show in its own view.
    BalanceEditorPadTest() : AccountsEditorTest(Measurer::FixedWidth, ui::Environment::pad()) {
        keypad_ = UICalculatorKeyboard::loadFromNib();
        shell().setCalculatorKeyboard(keypad_);
    }
    // Kept so that the test can check which view the keypad was put into.
    std::shared_ptr<UICalculatorKeyboard> keypad_;
};

TEST_F(BalanceEditorPadTest, ANewAccountIsMadeAndAmountEntryWaitsForTheKeyboardToGo) {
    // The identifier gives a navigation controller with the editor on top. No account is passed to
    // it, so the editor has to make one itself: new, and of the cash flow kind.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(BalanceEditViewController::kControllerIdentifier));
    ASSERT_TRUE(navigation);
    auto editor =
        std::dynamic_pointer_cast<BalanceEditViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    screen->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(editor->balance());
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->balance()->balanceType(), Balance::kCashFlow);
    EXPECT_EQ(editor->preferredContentSize(), fnd::Size(375, 562));
    // The name field takes the keyboard on the next turn.
    auto name = editor->guideEditView()->nameField();
    EXPECT_TRUE(name->isFirstResponder());

    // Amount entry is refused while the name has the keyboard, and opens 0.25 s after the
    // keyboard went down.
    auto amount = editor->amountCell();
    // The call does more than answer: it refuses and also takes the keyboard from the name field,
    // which starts the wait before amount entry.
    EXPECT_FALSE(editor->canEditAmmountTextFiledOnCell(*amount));
    EXPECT_FALSE(name->isFirstResponder());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(amount->isFirstResponder());
    // Running the loop alone was not enough above; moving the clock by 0.3 s passes the 0.25 s
    // delay.
    ui::testing::advance(0.3);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(amount->isFirstResponder());
    // On the pad the calculator keypad is expected as a subview of the editor's own view.
    EXPECT_EQ(keypad_->superview(), editor->view());
    // Asked again now that the name field no longer has the keyboard, the same call agrees at
    // once.
    EXPECT_TRUE(editor->canEditAmmountTextFiledOnCell(*amount));

    // Cancel dismisses the popover's navigation controller and reports a cancelled action.
    shell().clearUserActions();
    ui::testing::tap(editor->cancelButton());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(shell().userActions(), (std::vector<std::string>{"cancel 2"}));
}

}  // namespace
}  // namespace orv
