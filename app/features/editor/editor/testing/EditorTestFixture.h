#pragma once

// Test support for the transaction editor (header only): the ledger of the budget tests (a
// profile from the application's template, Berlin, 10 March 2025 at noon, EUR at rate 1 and
// USD at 1.25) with the accounts "Wallet" (EUR) and "Travel" (USD) and the categories
// "Groceries" (expense) and "Salary" (income); a key window with a navigation controller the
// editor is pushed onto; a delegate that records what the editor tells it and closes it as the
// lists do; recording editor hooks.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {

// Records what the editor reports; a save closes the editor as the lists do (back to the root).
class RecordingEditorDelegate : public TransactionViewControllerDelegate {
public:
    void transactionViewControllerWillSaveAutoTransaction(ui::ViewController&,
                                                          const fnd::ObjectPtr&) override {
        events.push_back("willSaveAuto");
    }
    void transactionViewControllerDidSaveTransaction(ui::ViewController&,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override {
        events.push_back(isNewItem ? "didSave new" : "didSave edited");
        saved = std::dynamic_pointer_cast<Transaction>(transaction);
        if (auto navigation = navigationController.lock()) {
            navigation->popToRootViewControllerAnimated(false);
        }
    }
    void transactionViewControllerDidDeleteTransaction(ui::ViewController&,
                                                       const fnd::ObjectPtr& transaction) override {
        events.push_back("didDelete");
        deleted = std::dynamic_pointer_cast<Transaction>(transaction);
    }
    void transactionViewControllerDidCancel(ui::ViewController&) override {
        events.push_back("didCancel");
    }
    bool answersDidCancel() const override { return true; }

    std::vector<std::string> events;
    std::shared_ptr<Transaction> saved;
    std::shared_ptr<Transaction> deleted;
    std::weak_ptr<ui::NavigationController> navigationController;
};

class RecordingEditorHooks : public EditorHooks {
public:
    int64_t syncServiceType() override { return serviceType; }
    void transactionAdded() override { ++added; }
    void deleteOnlineCategoryMatch(const std::shared_ptr<Transaction>&) override {
        calls.push_back("deleteMatch");
    }
    void manualSelectCategory(const std::shared_ptr<Categories>& category,
                              const std::shared_ptr<Categories>&,
                              const std::shared_ptr<Transaction>&, int64_t action) override {
        calls.push_back("category " + (category ? category->name() : std::string("-")) + " " +
                        std::to_string(action));
    }
    bool showCategorizationAlert(ui::ViewController&, CategorizationAnswer answer,
                                 std::function<void()> cancel) override {
        if (!asksCategorization) {
            return false;
        }
        pendingAnswer = std::move(answer);
        pendingCancel = std::move(cancel);
        calls.push_back("question");
        return true;
    }

    bool isMarkTransactionAsDuplicateSupportedForBank(const std::shared_ptr<Balance>&) override {
        return duplicatesSupported;
    }

    bool duplicatesSupported = false;
    int64_t serviceType = 0;
    int added = 0;
    bool asksCategorization = false;
    CategorizationAnswer pendingAnswer;
    std::function<void()> pendingCancel;
    std::vector<std::string> calls;
};

class EditorTest : public RowsLedgerTest {
protected:
    void SetUp() override {
        RowsLedgerTest::SetUp();
        AccountsViews::registerServices();
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        account("Wallet", "EUR");
        account("Travel", "USD");
        groceries = category("Groceries", Categories::kExpense);
        salary = category("Salary", Categories::kIncome);
        hooks = std::make_shared<RecordingEditorHooks>();
        EditorHooks::setShared(hooks);
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        root = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        delegate->navigationController = navigation;
    }
    void TearDown() override {
        ui::testing::runUntilIdle();
        if (window) {
            window->setRootViewController(nullptr);
        }
        navigation.reset();
        root.reset();
        window.reset();
        EditorHooks::setShared(nullptr);
        ui::testing::runUntilIdle();
        fnd::Locale::resetCurrentLocale();
        RowsLedgerTest::TearDown();
    }

    std::shared_ptr<TransactionLogic> logic() { return provider->getLogic<TransactionLogic>(); }
    std::shared_ptr<Balance> wallet() { return accountNamed("Wallet"); }
    std::shared_ptr<Balance> travel() { return accountNamed("Travel"); }

    // A new editor with the recording delegate, given its presets, pushed and shown.
    std::shared_ptr<TransactionViewController> open(
        const std::function<void(TransactionViewController&)>& presets) {
        auto editor = ui::create<TransactionViewController>();
        editor->setDelegate(delegate);
        presets(*editor);
        navigation->pushViewController(editor, false);
        ui::testing::runUntilIdle();
        return editor;
    }
    // The editor on a stored transaction (a fresh read of its row).
    std::shared_ptr<TransactionViewController> openStored(const std::string& key) {
        auto stored = logic()->getTransaction(key);
        EXPECT_TRUE(stored) << key;
        return open([&](TransactionViewController& editor) { editor.setItem(stored); });
    }

    // Starts amount entry on the split line and taps the keypad keys.
    void typeOnLine(size_t line, const std::vector<std::string>& keys) {
        ASSERT_TRUE(ui::testing::tap("editor.amount." + std::to_string(line))) << line;
        for (const auto& key : keys) {
            ASSERT_TRUE(ui::testing::tap("calc." + key)) << key;
        }
        ui::testing::runUntilIdle();
    }
    // Starts amount entry on the split line and empties it with the delete key (typing extends
    // a shown amount), then taps the keys.
    void retypeOnLine(size_t line, const std::vector<std::string>& keys) {
        std::vector<std::string> all(6, "12");
        all.insert(all.end(), keys.begin(), keys.end());
        typeOnLine(line, all);
    }
    void tapSave(const std::shared_ptr<TransactionViewController>& editor) {
        ui::testing::tap(editor->saveButton());
        ui::testing::runUntilIdle();
    }

    // The live stored rows of the profile's transactions other than opening balances, as plain
    // SQL sees them.
    int64_t storedRows(const std::string& where = "1") {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND "
            "`transactionType` <> 7 AND " +
            where);
    }
    // The account's balance from its stored registered rows (expenses and incomes only), read
    // with plain SQL.
    double sqlBalance(const std::string& account) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT COALESCE(SUM(CASE `transactionType` WHEN 1 THEN `sum` ELSE -`sum` END), 0) "
            "FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN (0, 3) AND "
            "`transactionType` IN (0, 1) AND `cashFlowPrimaryKey` = " +
            quoted(account));
        const StatementPtr keep = statement;
        double value = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    double figure(const std::shared_ptr<Balance>& account) {
        return logic()->getSumForBalance(account);
    }
    std::string alertMessage() {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->message() ? *alert->message() : std::string();
    }
    // A stored registered expense on the account with one line in the category.
    std::shared_ptr<Transaction> storeExpense(double sum, const std::string& accountKey = "Wallet",
                                              int32_t classType = Transaction::kClassRegistered) {
        auto made = make(Transaction::kExpense, classType, at(3, 10, 9), sum, groceries);
        made->setCashFlow(accountNamed(accountKey));
        EXPECT_TRUE(logic()->saveTransaction(made, nullptr));
        if (classType == Transaction::kClassRegistered) {
            logic()->conductTransactionAfterPrepare(made);
        }
        return made;
    }

    std::shared_ptr<Categories> groceries;
    std::shared_ptr<Categories> salary;
    std::shared_ptr<RecordingEditorHooks> hooks;
    std::shared_ptr<RecordingEditorDelegate> delegate = std::make_shared<RecordingEditorDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace orv::testing
