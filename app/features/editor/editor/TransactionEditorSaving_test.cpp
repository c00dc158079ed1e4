/*
 * Drives the transaction editor as a user would and checks what a save, a payment, a deletion or a
 * cancel leaves behind. A test opens a TransactionViewController through the EditorTest fixture,
 * types on its keypad or taps its buttons, and answers the alert if one appears. The outcome is
 * then read from several sides: the events the delegate heard, the rows counted by plain SQL, and
 * the account figure the app itself reports. Both fixture names stand for the same EditorTest.
 * Events and rows pile up within a test, so tests with several steps or cases clear them in
 * between.
 */
#include <cmath>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"

namespace orv::testing {

namespace {

using SavingTest = EditorTest;

// A new expense entered from a category with the wallet offered: typed on the keypad, saved,
// edited and deleted; the wallet's figure follows each step and agrees with a plain SQL sum.
TEST_F(SavingTest, NewExpenseSavedEditedAndDeletedMovesTheWallet) {
    // The wallet is offered before the view loads and the category is chosen on the loaded screen,
    // so the form is filled in the same order as when a user picks a category.
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.loadViewIfNeeded();
        screen.setCategoryOrTransactionType(groceries);
    });
    // No type was set by the test: choosing groceries alone must make this an expense, and the
    // offered wallet must have become its account.
    ASSERT_EQ(editor->editingItem()->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(editor->editingItem()->cashFlow(), wallet());
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    // "10" is the keypad's decimal separator, so the keys spell 12.5, and an expense of 12.5 takes
    // the wallet from 0 to -12.5.
    typeOnLine(0, {"1", "2", "10", "5"});
    tapSave(editor);

    ASSERT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    ASSERT_TRUE(delegate->saved);
    const std::string key = delegate->saved->primaryKey();
    // The columns are compared with plain numbers instead of the Transaction constants, so a
    // change in how type or class is stored shows here.
    EXPECT_EQ(storedRows("`transactionType` = 0 AND `transactionClassType` = 0"), 1);
    EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), -12.5);
    EXPECT_DOUBLE_EQ(figure(wallet()), -12.5);
    EXPECT_EQ(navigation->topViewController(), root);
    // The rating count is read only after the test clock has moved on, so a count that arrives
    // shortly after the save is seen too.
    ui::testing::advance(0.05);
    EXPECT_EQ(hooks->added, 1);

    delegate->events.clear();
    editor = openStored(key);
    // The edit has to replace the stored amount: the wallet ends at -10, not at -22.5 as it would
    // if 10 were booked on top of 12.5.
    retypeOnLine(0, {"1", "0"});
    tapSave(editor);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave edited"}));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), -10);
    EXPECT_DOUBLE_EQ(figure(wallet()), -10);
    // Waiting matters even more when no new count is expected, since a late second one would
    // otherwise go unnoticed.
    ui::testing::advance(0.05);
    EXPECT_EQ(hooks->added, 1) << "an edit is not counted for the rating";

    delegate->events.clear();
    editor = openStored(key);
    // 99 is typed but never saved. Delete has to take off the stored 10 and reach 0; taking off 99
    // would leave the wallet at +89.
    retypeOnLine(0, {"9", "9"});
    ASSERT_TRUE(ui::testing::tap("editor.deleteCell.button"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(
        ui::testing::tapAlertButton(InterfaceLanguage::localizedString("DeleteShortButtonTitle")));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didDelete"}));
    EXPECT_EQ(storedRows(), 0);
    EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), 0);
    EXPECT_DOUBLE_EQ(figure(wallet()), 0);
    EXPECT_EQ(navigation->topViewController(), root);
}

// Which write a save takes, seen from what is stored and what the delegate hears.
TEST_F(SavingTest, SaveTableOfNewPlannedAndEditedTransactions) {
    // One kind of new transaction and what must be seen once it is saved; the class is both given
    // to the copy and used to count its rows.
    struct Case {
        const char* name;
        int32_t classType;
        int64_t rowsOfClass;
        // A planned expense is stored but does not touch the balance, so the same amount of 30
        // gives -30 when registered and 0 when planned.
        double walletAfter;
        int ratings;
    };
    const Case cases[] = {
        {"registered", Transaction::kClassRegistered, 1, -30, 1},
        {"planned", Transaction::kClassPlanned, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one profile. A registered row left from the first case would keep the
        // SQL sum at -30 where the planned case expects 0.
        sql("DELETE FROM `transactions`");
        sql("DELETE FROM `splitTransaction`");
        hooks->added = 0;
        delegate->events.clear();
        // The copy is handed to the editor without having been stored, which is why the delegate
        // hears "didSave new" for both classes.
        auto copy = make(Transaction::kExpense, c.classType, at(3, 10, 9), 30, groceries);
        copy->setCashFlow(wallet());
        auto editor = open([&](TransactionViewController& screen) { screen.setItemEditing(copy); });
        tapSave(editor);
        ui::testing::advance(0.05);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
        EXPECT_EQ(storedRows("`transactionClassType` = " + std::to_string(c.classType)),
                  c.rowsOfClass);
        EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), c.walletAfter);
        EXPECT_DOUBLE_EQ(figure(wallet()), c.walletAfter);
        EXPECT_EQ(hooks->added, c.ratings);
    }
}

// An occurrence of a monthly plan asks whether the change applies onwards or to it alone;
// cancelling writes nothing, "this entry only" stores the occurrence apart (span 0) and the
// delegate hears of an edit.
TEST_F(SavingTest, OccurrenceOfARecurringPlanAsksAndCancelWritesNothing) {
    auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, at(3, 1, 9), 40, groceries);
    plan->setCashFlow(wallet());
    auto rule = Periodicity::create();
    rule->setPeriodicityType(4);
    plan->setPeriodicity(rule);
    // The plan goes into the ledger directly, not through the editor, so the delegate has heard
    // nothing and no rating is counted before the editor opens.
    ASSERT_TRUE(logic()->saveTransaction(plan, nullptr));
    auto occurrence = plan->createOccurrenceAtDate(at(4, 1, 9));
    ASSERT_TRUE(occurrence);
    // Every row of the table is counted, with no filter on `isDeleted`, so even a row written and
    // then marked deleted on Cancel would change the number.
    const int64_t before = count("SELECT COUNT(*) FROM `transactions`");

    auto editor = open([&](TransactionViewController& screen) { screen.setItem(occurrence); });
    const auto& form = editor->cellArray();
    // Stops the test before form[1] is read from a form that is too short.
    ASSERT_GE(form.size(), 2u);
    EXPECT_EQ(form[1], (std::vector<std::string>{"dateCell", "autoCellID", "plannedCell",
                                                 "endPeriodicityCell"}));
    typeOnLine(0, {"5", "5"});
    // The amount is read back instead of assumed, because the keys go to a line that already holds
    // 40. The checks below need only that it differs from 40.
    const double typed = editor->editingItem()->sum();
    ASSERT_NE(typed, 40);
    tapSave(editor);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    std::vector<std::string> titles;
    for (const auto& action : alert->actions()) {
        titles.push_back(action->title());
    }
    // The vectors are compared in order, so the position of each answer in the alert is checked as
    // well as its title.
    EXPECT_EQ(titles, (std::vector<std::string>{
                          InterfaceLanguage::localizedString("ApplyAllPlanButtonTitle"),
                          InterfaceLanguage::localizedString("ApplyCurrentPlanButtonTitle"),
                          InterfaceLanguage::localizedString("CancelButtonTitle")}));
    ASSERT_TRUE(
        ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), before);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), typed) << "the copy stays as edited";

    // The editor stayed open with its edited copy, so a second Save asks the same question again
    // and the other answer can be tried without retyping.
    tapSave(editor);
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("ApplyCurrentPlanButtonTitle")));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave edited"}));
    // std::to_string writes six decimals, so 55 would appear as 55.000000; SQLite compares it with
    // the column as a number, and the text form does not matter.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `sum` = " + std::to_string(typed) +
                    " AND `isDeleted` = 0"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = " +
                    quoted(plan->primaryKey()) + " AND `sum` = 40"),
              1)
        << "the series keeps its amount";
    ui::testing::advance(0.05);
    // The count stays 0 over the whole test: the cancelled save wrote nothing and the second one
    // was heard as an edit.
    EXPECT_EQ(hooks->added, 0);
}

// A statement line edited before its import is checked and handed back, never stored.
TEST_F(SavingTest, StatementLineIsHandedBackNotStored) {
    auto line =
        make(Transaction::kExpense, Transaction::kClassImported, at(3, 9, 9), 19, groceries);
    line->setCashFlow(wallet());
    // With the import flag set, the delegate hears the same "didSave new" as for a stored
    // transaction, yet the table stays empty and the wallet stays at 0.
    auto editor = open([&](TransactionViewController& screen) {
        screen.setIsImported(true);
        screen.setItemEditing(line);
    });
    tapSave(editor);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    EXPECT_EQ(storedRows(), 0);
    EXPECT_DOUBLE_EQ(figure(wallet()), 0);
}

// A write the ledger refuses keeps the editor open with the copy as typed: an alert says so,
// no delegate hears anything, no rating is counted and nothing is stored.
TEST_F(SavingTest, FailingWriteKeepsTheEditorOpen) {
    auto copy =
        make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 10, 9), 30, groceries);
    copy->setCashFlow(wallet());
    auto editor = open([&](TransactionViewController& screen) { screen.setItemEditing(copy); });
    // Kept so that the later comparison is one of pointers: after the refused write the editor
    // must still hold this very object, not an equal copy.
    auto shown = editor->editingItem();
    // Writes start to fail only once the editor is open, so the save is the step that meets the
    // failure.
    failWritesTo("transactions");
    tapSave(editor);
    ui::testing::advance(0.05);
    EXPECT_EQ(alertMessage(), InterfaceLanguage::localizedString("TransactionSaveFailedText"));
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(hooks->added, 0);
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->editingItem(), shown);
    EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), 30);
    // Lifting the failure stores nothing by itself: the row count and the wallet stay at 0 until
    // Save is tapped again.
    allowWritesTo("transactions");
    EXPECT_EQ(storedRows(), 0);
    EXPECT_DOUBLE_EQ(figure(wallet()), 0);
    EXPECT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")));

    // Once the ledger writes again the same form saves.
    tapSave(editor);
    // The failed attempt must leave no trace in the copy: the retry is still heard as new, and 30
    // is taken off once, not twice.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_DOUBLE_EQ(figure(wallet()), -30);
}

// Another writer moves the stored row to another account, or deletes it, while the editor is
// open. A moved row is saved over with one edit; a deleted one is not brought back: the editor
// says so, stays open and writes nothing. Every account's figure agrees with its stored rows.
TEST_F(SavingTest, SaveAfterASecondWriterKeepsTheFiguresTrue) {
    // The two things a second writer does to the row while the editor is open; `deletes` selects
    // both the action and the checks that follow.
    struct Case {
        const char* name;
        bool deletes;
    };
    const Case cases[] = {{"moved to Travel elsewhere", false}, {"deleted elsewhere", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the table test above, this clearing leaves the rows of transactionType 7 in
        // place.
        sql("DELETE FROM `transactions` WHERE `transactionType` <> 7");
        sql("DELETE FROM `splitTransaction`");
        delegate->events.clear();
        auto stored = storeExpense(50);
        auto editor = openStored(stored->primaryKey());
        auto other = logic()->getTransaction(stored->primaryKey());
        ASSERT_TRUE(other);
        // The second writer needs an object of its own. Were it the editor's copy, the change
        // would reach the form directly and no conflict would arise.
        ASSERT_NE(other, editor->editingItem());
        if (c.deletes) {
            ASSERT_TRUE(logic()->deleteTransaction(other, 0));
        } else {
            other->setCashFlow(travel());
            ASSERT_TRUE(logic()->saveTransaction(other, nullptr));
        }
        // Taken after the other writer has finished, so only journal rows added by the editor's
        // save can change it.
        const int64_t journal = journalRows();
        // In the moved case the stored 50 sits on Travel while the form still shows Wallet. Saving
        // 10 must clear Travel to 0 and leave Wallet at -10.
        retypeOnLine(0, {"1", "0"});
        tapSave(editor);
        ui::testing::advance(0.05);
        if (c.deletes) {
            EXPECT_EQ(alertMessage(), "This transaction was deleted on another device or screen");
            EXPECT_TRUE(delegate->events.empty());
            EXPECT_EQ(navigation->topViewController(), editor);
            EXPECT_EQ(storedRows(), 0);
            EXPECT_EQ(journalRows(), journal);
            EXPECT_TRUE(
                ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")));
            // The refused save left the editor open, so this case leaves it through Cancel before
            // the balances are compared.
            ui::testing::tap(editor->cancelButton());
            ui::testing::runUntilIdle();
        } else {
            EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave edited"}));
            EXPECT_EQ(navigation->topViewController(), root);
        }
        for (const auto& account : {wallet(), travel()}) {
            // Compared with the SQL sum of the same account instead of a constant, because the
            // cases end differently: Wallet at -10 after the move, at 0 after the deletion.
            EXPECT_DOUBLE_EQ(figure(account), sqlBalance(account->primaryKey())) << account->name();
        }
        EXPECT_DOUBLE_EQ(sqlBalance("Travel"), 0);
    }
}

// Delete removes the stored transaction as it was opened: an amount changed in the form
// before Delete does not reach the balances.
TEST_F(SavingTest, DeleteAfterEditingTheCopyTakesTheStoredAmountOff) {
    auto stored = storeExpense(50);
    ASSERT_DOUBLE_EQ(figure(wallet()), -50);
    auto editor = openStored(stored->primaryKey());
    typeOnLine(0, {"8", "0"});
    // The exact amount is not important here; the form only has to differ from the stored 50, or
    // the test could not tell which of the two was taken off.
    EXPECT_NE(editor->editingItem()->sum(), 50);
    editor->deleteButtonClicked(nullptr);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(
        ui::testing::tapAlertButton(InterfaceLanguage::localizedString("DeleteShortButtonTitle")));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didDelete"}));
    EXPECT_EQ(storedRows(), 0);
    EXPECT_DOUBLE_EQ(figure(wallet()), 0);
    EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), 0);
    ASSERT_TRUE(delegate->deleted);
    // The delegate is also given the transaction as stored, with 50, and not the copy with the
    // amount typed before Delete.
    EXPECT_DOUBLE_EQ(delegate->deleted->sum(), 50);
}

// Cancel goes to a delegate that answers it, and writes nothing.
TEST_F(SavingTest, CancelTellsTheDelegateAndWritesNothing) {
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.loadViewIfNeeded();
        screen.setCategoryOrTransactionType(groceries);
    });
    typeOnLine(0, {"7"});
    // An amount has been typed, yet no alert needs an answer: the delegate hears of the cancel
    // straight away.
    ui::testing::tap(editor->cancelButton());
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didCancel"}));
    EXPECT_EQ(storedRows(), 0);
}

}  // namespace

}  // namespace orv::testing

namespace orv::testing {

namespace {

using EndingTest = EditorTest;

// Pay turns the planned copy registered on screen (its plan rows go) and writes nothing until
// Save, which then stores it registered against the stored plan.
TEST_F(EndingTest, PayRegistersTheCopyAndSaveStoresIt) {
    // A stored plan of 25 leaves the wallet at 0; only the later save as a registered transaction
    // may bring it to -25.
    auto plan = storeExpense(25, "Wallet", Transaction::kClassPlanned);
    ASSERT_DOUBLE_EQ(figure(wallet()), 0);
    auto editor = openStored(plan->primaryKey());
    EXPECT_EQ(editor->cellArray().back(), (std::vector<std::string>{"paidCell", "deleteCell"}));
    ASSERT_TRUE(ui::testing::tap("editor.paidCell.button"));
    ui::testing::runUntilIdle();
    // Pay changes the copy in memory and rebuilds the form: the second section shrinks to its date
    // row, while the table still has no registered row.
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(editor->cellArray()[1], (std::vector<std::string>{"dateCell"}));
    EXPECT_EQ(storedRows("`transactionClassType` = 0"), 0) << "nothing is written before Save";
    tapSave(editor);
    // Heard as an edit and not as new, because the editor was opened on the stored plan.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave edited"}));
    EXPECT_EQ(storedRows("`transactionClassType` = 0"), 1);
    EXPECT_DOUBLE_EQ(figure(wallet()), -25);
    EXPECT_DOUBLE_EQ(sqlBalance("Wallet"), -25);
}

// Paying a plan on a bank-bound account belongs to the matching flow; without one the editor
// logs a warning and changes nothing.
TEST_F(EndingTest, PayOnABankBoundPlanWithoutTheMatchingFlowOnlyWarns) {
    account("Bank", "EUR");
    auto bank = accountNamed("Bank");
    // Attaching an online account to this object is what binds it to a bank; the plan is then
    // given the same object as its account.
    bank->setOnlineAccount(std::make_shared<TestBankAccount>());
    auto plan =
        make(Transaction::kExpense, Transaction::kClassPlanned, at(3, 12, 9), 25, groceries);
    plan->setCashFlow(bank);
    auto editor = open([&](TransactionViewController& screen) { screen.setItem(plan); });
    // Capturing starts after the editor has opened, so the warning found below can only come from
    // the button click.
    LogCapture log;
    editor->paidButtonClick();
    EXPECT_EQ(log.flagOf("no matching flow"), kLogFlagWarning);
    EXPECT_EQ(editor->editingItem()->transactionClassType(), Transaction::kClassPlanned);
}

// The delete question: both delete answers for an occurrence of a recurring plan, one for
// anything else.
TEST_F(EndingTest, DeleteSheetOffersTheOccurrenceAnswersOnlyForRecurringPlans) {
    auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, at(3, 1, 9), 40, groceries);
    plan->setCashFlow(wallet());
    auto rule = Periodicity::create();
    rule->setPeriodicityType(4);
    plan->setPeriodicity(rule);
    ASSERT_TRUE(logic()->saveTransaction(plan, nullptr));
    auto registered = storeExpense(10);
    // An item to open and the answers its delete question must offer, in the order they are shown.
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> item;
        std::vector<std::string> titles;
    };
    const auto t = [](const char* key) { return InterfaceLanguage::localizedString(key); };
    const Case cases[] = {
        {"occurrence",
         plan->createOccurrenceAtDate(at(4, 1, 9)),
         {t("DeleteFutureEnteres"), t("DeleteCurrentPlanButtonTitle"), t("CancelButtonTitle")}},
        {"registered", registered, {t("DeleteShortButtonTitle"), t("CancelButtonTitle")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open([&](TransactionViewController& screen) { screen.setItem(c.item); });
        editor->deleteButtonClicked(nullptr);
        ui::testing::runUntilIdle();
        auto alert = ui::testing::presentedAlert();
        ASSERT_TRUE(alert);
        std::vector<std::string> titles;
        for (const auto& action : alert->actions()) {
            titles.push_back(action->title());
        }
        EXPECT_EQ(titles, c.titles);
        ASSERT_TRUE(ui::testing::tapAlertButton(t("CancelButtonTitle")));
        EXPECT_EQ(navigation->topViewController(), editor);
        // Cancel leaves the editor on the stack, so it is taken off before the next case opens its
        // own.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
    EXPECT_TRUE(delegate->events.empty());
    // The plan and the registered expense are both still there after two cancelled deletions.
    EXPECT_EQ(storedRows(), 2);
}

// In a shared profile a save through the full road makes the signed-in member the owner, but
// only under the cloud service.
TEST_F(EndingTest, OwnerOfASharedProfileOnlyUnderTheCloudService) {
    // Changes one answer of the settings, so the profile counts as shared whatever the stored
    // settings say.
    class SharedProfile : public SettingsEnvironment {
    public:
        bool isCurrentProfileShared() override { return true; }
    };
    // The settings and the lifecycle hooks are shared by the whole process, so both are kept here
    // and put back at the end for the tests that follow.
    auto savedSettings = SettingsEnvironment::shared();
    SettingsEnvironment::setShared(std::make_shared<SharedProfile>());
    auto savedHooks = AccountLifecycleHooks::shared();
    // A separate copy, so setting the user key on it leaves savedHooks as it was for the restore.
    auto lifecycle = savedHooks;
    lifecycle.currentProfileUserKey = [] { return std::optional<std::string>("member-7"); };
    AccountLifecycleHooks::setShared(lifecycle);
    struct Case {
        int64_t service;
        const char* owner;
    };
    // The first case runs under the cloud service and expects the signed-in member; the second
    // runs under another service and expects the owner to stay empty.
    for (const auto& c : {Case{2, "member-7"}, Case{1, ""}}) {
        SCOPED_TRACE(c.service);
        hooks->serviceType = c.service;
        auto copy =
            make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 10, 9), 5, groceries);
        copy->setCashFlow(wallet());
        // With the owner emptied first, "member-7" in the row can only have been put there by the
        // save.
        copy->setUserId("");
        auto editor = open([&](TransactionViewController& screen) { screen.setItemEditing(copy); });
        tapSave(editor);
        EXPECT_EQ(text("SELECT `userId` FROM `transactions` WHERE `primaryKey` = " +
                       quoted(copy->primaryKey())),
                  c.owner);
    }
    AccountLifecycleHooks::setShared(savedHooks);
    SettingsEnvironment::setShared(savedSettings);
}

}  // namespace

}  // namespace orv::testing
