// The road of a new expense from an account's register, with the real add flow and the real
// editor: the register's add button, the category grid, the amount typed on the keypad, the
// save, and the register's reload with a fresh running balance on every row.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/features/editor/editor/TransactionViewController_v3.h"
#include "app/features/editor/editor/testing/AddFlowTestFixture.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/TabBarController.h"

namespace orv::testing {
namespace {

class AddFromRegisterTest : public AddFlowTest {
protected:
    void SetUp() override {
        AddFlowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PlannerRows::registerServices();
        AccountsRegister::registerServices();
        // The register loads only while its tab is the one shown.
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({navigation}, false);
        tabs->setSelectedIndex(0);
        window->setRootViewController(tabs);
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        screen.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        AddFlowTest::TearDown();
    }

    BalanceViewLogic& registerLogic() { return *screen->viewLogic(); }
    void settleRegister() {
        for (int round = 0; round < 4; ++round) {
            if (auto balances = provider->getLogic<BalanceLogic>()) {
                balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
                balances->statusQueue()->waitUntilAllOperationsAreFinished();
            }
            if (screen) {
                registerLogic().waitForLoads();
            }
            settle();
        }
        ui::testing::advance(0.5);
        settle();
    }
    std::vector<std::shared_ptr<Transaction>> shownRows() {
        return registerLogic().currentArray(*registerLogic().transactionTableView, true);
    }
    // The account's balance up to a moment, counted in plain SQL over the stored rows.
    double recount(const std::string& account, fnd::Date until) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT COALESCE(SUM(CASE "
            "WHEN `transactionType` IN (1, 4, 5, 7, 8) AND `cashFlowPrimaryKey` = ?1 THEN `sum` "
            "WHEN `transactionType` IN (0, 2, 3, 6) AND `cashFlowPrimaryKey` = ?1 THEN -`sum` "
            "ELSE 0 END), 0) FROM `transactions` WHERE `isDeleted` = 0 "
            "AND `transactionClassType` IN (0, 3) AND `date` <= ?2");
        const StatementPtr keep = statement;
        double value = NAN;
        if (statement) {
            statementBindText(keep, 1, account.c_str(), -1);
            statementBindDouble(keep, 2, until.timeIntervalSince1970());
            if (provider->sqlite3_step(statement) == SQLITE_ROW) {
                value = statementColumnDouble(keep, 0);
            }
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    void expectBalancesEqualRecounts() {
        for (const auto& row : shownRows()) {
            SCOPED_TRACE(row->sum());
            ASSERT_TRUE(row->calculateBalance());
            ASSERT_TRUE(row->date());
            EXPECT_NEAR(row->balance(), recount(wallet()->primaryKey(), *row->date()), 1e-6);
        }
    }

    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<BalanceViewController> screen;
};

// Wallet's register: the add button opens the add flow on Wallet, Groceries opens the editor,
// 12.50 typed and saved lands on top of the register with its running balance, and every other
// row's balance is still a recount.
TEST_F(AddFromRegisterTest, TwelveFiftyThroughTheAddFlowLandsOnTopOfTheRegister) {
    // Two earlier expenses on Wallet, on days of their own.
    for (const auto& [sum, day] : {std::pair{20.0, 2}, std::pair{7.25, 5}}) {
        auto made = make(Transaction::kExpense, Transaction::kClassRegistered, at(3, day, 10), sum,
                         groceries);
        made->setCashFlow(wallet());
        ASSERT_TRUE(logic()->saveTransaction(made, nullptr));
    }
    screen = std::dynamic_pointer_cast<BalanceViewController>(
        ControllerRegistry::instantiate(BalanceViewController::kControllerID));
    ASSERT_TRUE(screen);
    registerLogic().setBalance(wallet());
    navigation->pushViewController(screen, false);
    settleRegister();
    const auto before = shownRows();
    ASSERT_FALSE(before.empty());
    expectBalancesEqualRecounts();

    ui::input::tap(registerLogic().addBarButtonItem);
    settle();
    auto flow = std::dynamic_pointer_cast<TransactionViewController_v3>(navigation->topViewController());
    ASSERT_TRUE(flow);
    ASSERT_TRUE(tapTile(groceries->primaryKey()));
    auto editor = std::dynamic_pointer_cast<TransactionViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->editingItem()->cashFlow());
    EXPECT_EQ(editor->editingItem()->cashFlow()->primaryKey(), wallet()->primaryKey());
    ASSERT_TRUE(editor->editingItem()->firstCategoryInSplit());
    EXPECT_EQ(editor->editingItem()->firstCategoryInSplit()->primaryKey(), groceries->primaryKey());
    typeOnLine(0, {"1", "2", "10", "5"});
    tapSave(editor);
    if (navigation->topViewController() != screen) {
        navigation->popToViewController(screen, false);
    }
    settleRegister();

    const auto rows = shownRows();
    ASSERT_EQ(rows.size(), before.size() + 1);
    EXPECT_DOUBLE_EQ(rows.front()->sum(), 12.5);
    EXPECT_EQ(rows.front()->transactionTypeIdentifier(), Transaction::kExpense);
    ASSERT_TRUE(rows.front()->firstCategoryInSplit());
    EXPECT_EQ(rows.front()->firstCategoryInSplit()->primaryKey(), groceries->primaryKey());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND `sum` = 12.5 "
                    "AND `cashFlowPrimaryKey` = '" + wallet()->primaryKey() + "'"),
              1);
    ASSERT_TRUE(rows.front()->calculateBalance());
    EXPECT_NEAR(rows.front()->balance(), recount(wallet()->primaryKey(), *rows.front()->date()), 1e-6);
    EXPECT_NEAR(rows.front()->balance(), before.front()->balance() - 12.5, 1e-6);
    expectBalancesEqualRecounts();
}

}  // namespace
}  // namespace orv::testing
