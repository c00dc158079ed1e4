/*
 * Tests the editor's rules for bank transactions at two levels. Some cases drive a bare view model
 * built by modelFor, which shows the rules without a screen; others open the real editor through
 * the EditorTest fixture, type into its cells and then check the edited copy, the cells and the
 * stored rows. The bank is replaced by a test account and by recording hooks, whose support flags
 * and held answers a test sets before it acts. Work queued by the screen has to run through
 * runUntilIdle before the results are read.
 */
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "platform/ui/TextField.h"

namespace orv::testing {

namespace {

// Its helpers separate the account's kind, the import direction and the transaction type, since
// the rules combine all three and a test must be able to vary them one by one.
class BankRulesTest : public EditorTest {
protected:
    // An account of the kind bound to a bank account.
    std::shared_ptr<Balance> bankAccount(const std::string& key, int32_t kind) {
        account(key, "EUR");
        // The kind goes into the database row and into the loaded object as well, so code that
        // reads either one sees the same account.
        sql("UPDATE `balance` SET `balanceType` = " + std::to_string(kind) +
            " WHERE `primaryKey` = " + quoted(key));
        auto made = accountNamed(key);
        made->setBalanceType(kind);
        // Having an online account is what makes the view model treat this balance as bound to a
        // bank.
        made->setOnlineAccount(std::make_shared<TestBankAccount>());
        return made;
    }
    // A transaction loaded from the bank on the account (money in or out), not stored.
    std::shared_ptr<Transaction> bankTransaction(int32_t kind, const std::shared_ptr<Balance>& on,
                                                 bool moneyIn, double sum) {
        auto made = make(kind, Transaction::kClassImported, at(3, 9, 9), sum);
        made->setCashFlow(on);
        made->setImportType(Transaction::kImportOnlineBanking);
        // The direction is a flag of its own, independent of the type passed in. The allowed types
        // follow this flag.
        made->setIsIncomeImport(moneyIn);
        return made;
    }
    std::shared_ptr<OVEditTransactionViewModel> modelFor(const std::shared_ptr<Transaction>& item,
                                                         const std::shared_ptr<Transaction>& copy) {
        auto model = std::make_shared<OVEditTransactionViewModel>();
        model->setItem(item);
        model->setEditingItem(copy);
        // A null item means a new transaction: isEditing() is then false, and the steps that rely
        // on the bank's stored amount are skipped.
        model->setStartBalance(item ? item->sourceBalanceWithOnlineAccount() : nullptr);
        return model;
    }
    std::shared_ptr<AmountTextFieldCell> amountRow(const std::string& identifier) {
        // Gives null when the view with this identifier is not an amount cell, so the tests assert
        // the result before they use it.
        return std::dynamic_pointer_cast<AmountTextFieldCell>(ui::testing::findView(identifier));
    }
    // What the user's entry reports: the value at once, then the end of editing when asked.
    static void enter(AmountTextFieldCell& row, double value, bool end = false) {
        row.setValue(value);
        // Reported separately from setting the value, because the editor's amount rules run on the
        // notification. Ending the edit is a further step, needed where a line is removed just at
        // the end of an entry.
        row.notifyValueDidChanged();
        if (end) {
            row.textFieldDidEndEditing(*row.textField());
        }
        ui::testing::runUntilIdle();
    }
};

// The types a bank line may take: transfer first, the line's direction, then the liability
// kinds by the account's kind.
TEST_F(BankRulesTest, AllowedTypesByAccountKindAndDirection) {
    // The lists are compared with their order. 2 is the transfer; 1 and 4 are the money-in types,
    // 0 and 3 the money-out types; 5 is the growing liability and 6 the liability payment. Cards
    // get both 5 and 6, cash accounts one of them.
    struct Case {
        const char* name;
        int32_t accountKind;
        bool moneyIn;
        std::vector<int64_t> types;
    };
    const Case cases[] = {
        {"cash in", Balance::kCashFlow, true, {2, 1, 4, 5}},
        {"cash out", Balance::kCashFlow, false, {2, 0, 3, 6}},
        {"card in", Balance::kCreditCard, true, {2, 1, 4, 5, 6}},
        {"card out", Balance::kCreditCard, false, {2, 0, 3, 5, 6}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives the accounts distinct keys, bank0 to bank3, within the one test
        // database.
        auto on = bankAccount("bank" + std::to_string(index++), c.accountKind);
        auto item = bankTransaction(c.moneyIn ? Transaction::kIncome : Transaction::kExpense, on,
                                    c.moneyIn, 10);
        auto model = modelFor(item, std::dynamic_pointer_cast<Transaction>(item->copyObject()));
        EXPECT_EQ(model->availableTransactionTypeIdentifiers(), c.types);
        // An imported transaction locks its other fields even when it is neither pending nor a
        // duplicate, but it is not fully restricted like a bank adjustment.
        EXPECT_TRUE(model->isDisabledSelectionExceptCategory());
        EXPECT_FALSE(model->isEditRestricted());
    }
    auto plain = make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 5);
    // Checks that there is no list, which differs from an empty one: an ordinary transaction has
    // no bank limit on its types.
    EXPECT_FALSE(modelFor(plain, plain)->availableTransactionTypeIdentifiers());
}

// Type changes move the account and amount between the sides and keep one line for a split
// kind.
TEST_F(BankRulesTest, TypeChangesMoveSidesAndLines) {
    auto income =
        make(Transaction::kIncome, Transaction::kClassRegistered, at(3, 9, 9), 20, salary);
    income->setCashFlow(wallet());
    // With no stored item, the steps for bank amounts and cards stay out of the way and just the
    // plain move between sides is tested.
    auto model = modelFor(nullptr, income);
    model->setTransactionType(TransactionType::typeWithIdentifier(Transaction::kTransfer));
    EXPECT_EQ(income->transactionTypeIdentifier(), Transaction::kTransfer);
    EXPECT_FALSE(income->cashFlow());
    EXPECT_DOUBLE_EQ(income->sum(), 0);
    EXPECT_EQ(income->secondCashFlow(), wallet());
    EXPECT_DOUBLE_EQ(income->secondSum(), 20);
    EXPECT_TRUE(income->splitArray().empty());

    // The way back restores the account and the 20, but not the salary category: its line was
    // removed by the change to a transfer, so a new line without a category takes the sum.
    model->setTransactionType(TransactionType::typeWithIdentifier(Transaction::kIncome));
    EXPECT_EQ(income->cashFlow(), wallet());
    EXPECT_DOUBLE_EQ(income->sum(), 20);
    EXPECT_FALSE(income->secondCashFlow());
    ASSERT_EQ(income->splitArray().size(), 1u);
    EXPECT_FALSE(income->splitArray().front()->category());
    EXPECT_DOUBLE_EQ(income->splitArray().front()->sum(), 20);

    auto expense =
        make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 30, groceries);
    // Two lines of 10 and 20 make up the 30. The change of direction drops both, and the
    // replacement line must carry the full amount rather than one of the parts.
    expense->splitArray().front()->setSum(10);
    expense->addCategories(groceries)->setSum(20);
    model = modelFor(nullptr, expense);
    model->setTransactionType(TransactionType::typeWithIdentifier(Transaction::kIncome));
    ASSERT_EQ(expense->splitArray().size(), 1u);
    EXPECT_FALSE(expense->splitArray().front()->category());
    EXPECT_DOUBLE_EQ(expense->splitArray().front()->sum(), 30);
}

// A bank expense of 100 split into the no-category line 40 and groceries 60: more than the
// two lines hold is refused, less moves the rest into the no-category line, and a
// no-category line left at 0 goes when the entry ends.
TEST_F(BankRulesTest, SpecialSplitKeepsTheBankAmount) {
    auto on = bankAccount("bank", Balance::kCashFlow);
    auto item = bankTransaction(Transaction::kExpense, on, false, 100);
    // Clears whatever line the helper created, so the line without a category is surely the first.
    // The special mode recognises the remainder line by that position.
    item->setSplitArray({});
    item->addCategories(nullptr)->setSum(40);
    item->addCategories(groceries)->setSum(60);
    auto editor = open([&](TransactionViewController& screen) { screen.setItem(item); });
    auto copy = editor->editingItem();
    ASSERT_TRUE(editor->viewModel()->isSpecialModeForEditingSplitTransactions());
    auto free = amountRow("editor.categoryAmountCell.0");
    auto food = amountRow("editor.categoryAmountCell.1");
    ASSERT_TRUE(free && food);
    // The remainder is calculated from the other lines, so the user cannot type into it.
    EXPECT_FALSE(free->textField()->isEnabled());
    EXPECT_TRUE(food->textField()->isEnabled());
    EXPECT_TRUE(editor->cellArray().size() > 3 ? false : true) << "no action rows for a bank line";

    // 101 is above 40 + 60, so the entry is refused: the cell returns to 60 and neither line
    // changes.
    enter(*food, 101);
    EXPECT_DOUBLE_EQ(food->value(), 60);
    EXPECT_DOUBLE_EQ(copy->splitArray()[0]->sum(), 40);
    EXPECT_DOUBLE_EQ(copy->splitArray()[1]->sum(), 60);

    // 70 fits within the 100 that both lines hold, which leaves 100 - 70 = 30. The copy and the
    // visible cell of the remainder line must both follow.
    enter(*food, 70);
    EXPECT_DOUBLE_EQ(copy->splitArray()[0]->sum(), 30);
    EXPECT_DOUBLE_EQ(free->value(), 30);

    // The limit is now 30 + 70, so 100 is just allowed and the remainder falls to 0. Ending the
    // entry then removes that line, and groceries becomes the single line.
    enter(*food, 100, true);
    ASSERT_EQ(copy->splitArray().size(), 1u);
    EXPECT_EQ(copy->splitArray()[0]->category(), groceries);
    EXPECT_DOUBLE_EQ(copy->splitArray()[0]->sum(), 100);
    EXPECT_EQ(editor->cellArray()[0],
              (std::vector<std::string>{"accountCell", "categoryAmountCell"}));
    // The table itself must have lost the row, not just the editor's list of cells: one account
    // row and one category row remain.
    EXPECT_EQ(editor->tableView()->numberOfRowsInSection(0), 2);
}

// A bank loan payment of 100: the parts stay inside the bank's amount.
TEST_F(BankRulesTest, LoanPaymentPartsAreCutToTheBankAmount) {
    auto on = bankAccount("bank", Balance::kCashFlow);
    account("Loan", "EUR");
    auto loan = accountNamed("Loan");
    auto item = bankTransaction(Transaction::kLiabilityPayment, on, false, 100);
    item->setLiabilities(loan);
    // The whole amount begins as principal, and the entries below are taken out of it.
    item->setPrincipal(100);
    auto editor = open([&](TransactionViewController& screen) { screen.setItem(item); });
    auto copy = editor->editingItem();
    auto interest = amountRow("editor.interestCell");
    auto extra = amountRow("editor.extraPaymentCell");
    ASSERT_TRUE(interest && extra);
    enter(*extra, 10);
    // Principal is what the other two parts leave over: 100 - 10 - 30 = 60. The earlier extra
    // payment of 10 must survive the interest entry.
    enter(*interest, 30);
    EXPECT_DOUBLE_EQ(copy->interest(), 30);
    EXPECT_DOUBLE_EQ(copy->extraPayment(), 10);
    EXPECT_DOUBLE_EQ(copy->principal(), 60);
    // 120 is cut to the bank's 100. Nothing is left for the other parts, so principal and the
    // earlier extra payment both drop to 0, and the cell shows the cut value instead of the typed
    // one.
    enter(*interest, 120);
    EXPECT_DOUBLE_EQ(copy->interest(), 100);
    EXPECT_DOUBLE_EQ(copy->principal(), 0);
    EXPECT_DOUBLE_EQ(copy->extraPayment(), 0);
    EXPECT_DOUBLE_EQ(interest->value(), 100);
}

// A new transaction on a bank-bound account can only be planned: the notice comes first and
// Save waits for a plan; an account without a bank makes it registered again.
TEST_F(BankRulesTest, NewTransactionOnABankAccountIsPlannedOnly) {
    auto on = bankAccount("bank", Balance::kCashFlow);
    // No item is set here, which makes this a new transaction; the category alone starts the
    // screen.
    auto editor = open(
        [&](TransactionViewController& screen) { screen.setCategoryOrTransactionType(groceries); });
    editor->selectBalance(on, "accountCell");
    ui::testing::runUntilIdle();
    auto copy = editor->editingItem();
    EXPECT_TRUE(editor->viewModel()->plannedOnlineBankingTransactionMode());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassPlanned);
    // Asserted before the next line reads through it. Turning the transaction into a planned one
    // must also give it a plan, here one that runs once.
    ASSERT_TRUE(copy->periodicity());
    EXPECT_TRUE(copy->periodicity()->isOnce());
    EXPECT_EQ(editor->cellArray()[0].front(), "OVInfoCell");
    EXPECT_EQ(editor->viewModel()->onlineBankingAccountsJoinedString(), "bank");

    // Switching to an account without a bank has to undo the mode, the class and the notice row
    // together, or the user would stay bound to a plan.
    editor->selectBalance(wallet(), "accountCell");
    ui::testing::runUntilIdle();
    EXPECT_FALSE(editor->viewModel()->plannedOnlineBankingTransactionMode());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(editor->cellArray()[0].front(), "accountCell");
}

// The sheet of a bank transaction: the duplicate mark only where the bank's provider supports
// it, then the bank category and the diagnostic data, cancel last.
TEST_F(BankRulesTest, ActionSheetOffersTheDuplicateMarkOnlyWhereSupported) {
    class SheetRecorder : public OVEditTransactionViewModelUIDelegate {
    public:
        // Keeps the sheet instead of showing it, so its actions can be read directly.
        void editTransactionViewModelShowOnlineBankingActionSheet(
            const std::shared_ptr<OVAlertModel>& shown) override {
            sheet = shown;
        }
        std::shared_ptr<OVAlertModel> sheet;
    };
    auto on = bankAccount("bank", Balance::kCashFlow);
    auto item = bankTransaction(Transaction::kExpense, on, false, 10);
    // No bank transaction is set on the model, so it does not count as a marked duplicate and the
    // sheet offers to set the mark rather than remove it.
    auto model = modelFor(item, std::dynamic_pointer_cast<Transaction>(item->copyObject()));
    // The model holds its delegate weakly; this local pointer keeps the recorder alive through
    // both rounds.
    auto recorder = std::make_shared<SheetRecorder>();
    model->setViewModelUIDelegate(recorder);
    // The expected titles go through the same lookup as the sheet, so the test does not depend on
    // the interface language.
    const auto t = [](const char* key) { return InterfaceLanguage::localizedString(key); };
    for (const bool supported : {false, true}) {
        SCOPED_TRACE(supported ? "supported" : "not supported");
        hooks->duplicatesSupported = supported;
        model->onlineBankingClick();
        ASSERT_TRUE(recorder->sheet);
        EXPECT_EQ(recorder->sheet->preferredStyle(), OVAlertModel::ActionSheet);
        std::vector<std::string> titles;
        for (const auto& action : recorder->sheet->actions()) {
            titles.push_back(action->title());
        }
        std::vector<std::string> expected{t("OBCategorizationBankingCategory"),
                                          t("SendDiagnosticDataButtonTitle"),
                                          t("CancelButtonTitle")};
        if (supported) {
            // The duplicate action is added to the sheet before the others, so it is expected at
            // the front.
            expected.insert(expected.begin(), t("MarkDuplicateButtonTitle"));
        }
        EXPECT_EQ(titles, expected);
    }
}

// A changed category of a bank transaction asks whether categorisation learns it; the answer
// is recorded before the save, and a cancelled question stores nothing.
TEST_F(BankRulesTest, ChangedCategoryOfABankTransactionAsksBeforeSaving) {
    auto dining = category("Dining", Categories::kExpense);
    auto on = bankAccount("bank", Balance::kCashFlow);
    auto item = bankTransaction(Transaction::kExpense, on, false, 30);
    item->setSplitArray({});
    item->addCategories(groceries)->setSum(30);
    // Stored first, because both rounds open the transaction by its key and then compare the
    // category saved in the database.
    ASSERT_TRUE(logic()->saveTransaction(item, nullptr));
    hooks->asksCategorization = true;
    // The cancelled round must come first: it expects groceries to be still stored, and the
    // answered round replaces it with Dining.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        // Both rounds share the recorders, so the entries of the first would otherwise show up in
        // the second.
        hooks->calls.clear();
        delegate->events.clear();
        auto editor = openStored(item->primaryKey());
        editor->editingItem()->splitArray().front()->setCategory(dining);
        // The category was set on the copy directly, not through the screen, so the Save button
        // has to be brought up to date by hand.
        editor->checkSaveButtonState();
        tapSave(editor);
        // At this point nothing but the question may have been recorded; the save waits for the
        // answer.
        ASSERT_EQ(hooks->calls, (std::vector<std::string>{"question"}));
        if (answered) {
            // Runs the held answer with the value 2, which must reach the recorded category call
            // unchanged.
            hooks->pendingAnswer(2);
            ui::testing::runUntilIdle();
            EXPECT_EQ(hooks->calls, (std::vector<std::string>{"question", "category Dining 2"}));
            EXPECT_EQ(delegate->events, (std::vector<std::string>{"didSave edited"}));
            EXPECT_EQ(text("SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE "
                           "`transactionsPrimaryKey` = " +
                           quoted(item->primaryKey())),
                      dining->primaryKey());
        } else {
            hooks->pendingCancel();
            EXPECT_TRUE(delegate->events.empty());
            EXPECT_EQ(text("SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE "
                           "`transactionsPrimaryKey` = " +
                           quoted(item->primaryKey())),
                      groceries->primaryKey());
            // Leaves the editor of the cancelled round, so the answered round opens its own from
            // the root screen.
            navigation->popToRootViewControllerAnimated(false);
            ui::testing::runUntilIdle();
        }
    }
}

// A pending bank transaction shows the pending header; a stored bank transaction has the
// online-banking footer with its settings button; an ordinary one has neither.
TEST_F(BankRulesTest, PendingHeaderAndOnlineBankingFooter) {
    auto on = bankAccount("bank", Balance::kCashFlow);
    // The pending bank line has both header and footer, which shows that the two are decided
    // independently: the header by the pending state, the footer by the bank import.
    struct Case {
        const char* name;
        bool bank;
        bool pending;
        bool header;
        bool footer;
    };
    const Case cases[] = {
        {"pending bank line", true, true, true, true},
        {"bank line", true, false, false, true},
        {"ordinary", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = c.bank ? bankTransaction(Transaction::kExpense, on, false, 12)
                           : make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9),
                                  12, groceries);
        // The bank helper has already set its account; the ordinary transaction gets the wallet,
        // which has no bank.
        if (!c.bank) {
            item->setCashFlow(wallet());
        }
        item->setIsPending(c.pending);
        auto editor = open([&](TransactionViewController& screen) { screen.setItem(item); });
        auto& table = *editor->tableView();
        // Compares the views themselves, so another view in the header's place does not count as
        // the pending header.
        EXPECT_EQ(table.tableHeaderView() == editor->headerView(), c.header);
        EXPECT_EQ(table.tableFooterView() == editor->footerView(), c.footer);
        if (c.footer) {
            EXPECT_GE(editor->footerView()->frame().height(), 44 + 20);
        }
        // Removes this editor before the next case opens, so the cases do not stack their screens.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

}  // namespace

}  // namespace orv::testing
