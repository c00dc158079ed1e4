/*
 * Puts a budget screen on top of a ledger database and gives tests a second way to read the same
 * data. SetUp fixes the clock, makes the euro the default currency and finds the account and
 * categories that fillMarch, save and plan write to through the ledger's own logics. showScreen
 * builds the tab bar and window and waits for the loads, so data meant for the first load has to
 * be stored before it. plainSum and countRows go straight to SQL, so a test can compare the
 * screen's figures with independent ones.
 */
#pragma once

// Test support for the budget screen (header only): the test profile's March 2025 ledger (a few
// expenses, an income, plans for some categories) and the screen shown as the second tab of a
// tab bar controller in the key window.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// 10 March 2025, midday UTC, and the first seconds of March and April.
inline constexpr double kBudgetMarch10 = 1741608000;
inline constexpr double kBudgetMarchStart = 1740787200;
// The two starts are 2,678,400 seconds apart, 31 days of 86,400, and bound March as a half-open
// range: the first second of April is already outside.
inline constexpr double kBudgetAprilStart = 1743465600;

class BudgetScreenTest : public CategoryGridTest {
protected:
    explicit BudgetScreenTest(const ui::Environment& environment = ui::Environment::phone(),
                              Measurer measurer = Measurer::FixedWidth)
        : CategoryGridTest(measurer, environment) {}

    void SetUp() override {
        CategoryGridTest::SetUp();
        scope().clock()->setNow(fnd::Date(kBudgetMarch10));
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        // The euro row was written by SQL without going through CurrencyLogic, so its arrays are
        // cleared before it is asked for the default.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        if (auto fake = std::dynamic_pointer_cast<FakeModelEnvironment>(ModelEnvironment::shared())) {
            fake->currency = std::dynamic_pointer_cast<BaseObject>(provider->defaultCurrency());
        }
        auto balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances->fillNewDatabase().ok());
        const auto cash = balances->arrayCashAssets();
        ASSERT_FALSE(cash.empty());
        wallet = cash.front();
        garden = named(categories->arrayOutcomeCategory(), "Garden");
        sports = named(categories->arrayOutcomeCategory(), "Sports & fitness");
        salary = named(categories->arrayIncomeCategory(), "Salary");
        ASSERT_TRUE(garden && sports && salary);
    }

    void TearDown() override {
        if (screen) {
            // Loads still queued are dropped and a running one is waited for, so none is at work
            // when the screen is released and the base TearDown runs.
            screen->loadDataQueue().cancelAllOperations();
            screen->loadDataQueue().waitUntilAllOperationsAreFinished();
        }
        tabs.reset();
        navigation.reset();
        screen.reset();
        CategoryGridTest::TearDown();
    }

    // March's ledger of the grid tests: facts in three expense categories and one income, plans
    // for two of them.
    void fillMarch() {
        // In March garden spends 20 + 30 = 50 of its plan of 100, sports 10 of 200, and salary
        // brings 1500 of 2000. The 99 falls on 26 February, three days before the month starts, so
        // a garden total of 149 means that the month's lower bound was ignored.
        save(garden, 20, kBudgetMarch10 - 86400, Transaction::kExpense);
        save(garden, 30, kBudgetMarchStart + 3600, Transaction::kExpense);
        save(garden, 99, kBudgetMarchStart - 3 * 86400, Transaction::kExpense);  // February
        save(sports, 10, kBudgetMarch10, Transaction::kExpense);
        save(salary, 1500, kBudgetMarchStart + 86400, Transaction::kIncome);
        plan(garden, 100);
        plan(sports, 200);
        plan(salary, 2000);
    }

    // Returns the first exact match, or null when there is none; SetUp asserts on its three
    // results, and other callers need a check of their own.
    static std::shared_ptr<Categories> named(const Categories::List& list,
                                             const std::string& name) {
        for (const auto& category : list) {
            if (category->name() == name) {
                return category;
            }
        }
        return nullptr;
    }

    // The amount is set on the split that addCategories returns, and kind tells an expense from an
    // income, since fillMarch passes both as positive numbers. The save is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value, so a failed save is
    // reported and the test goes on.
    std::shared_ptr<Transaction> save(const std::shared_ptr<Categories>& category, double sum,
                                      double date, int32_t kind) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setCashFlow(wallet);
        t->addCategories(category)->setSum(sum);
        t->setDate(fnd::Date(date));
        EXPECT_TRUE(provider->getLogic<TransactionLogic>()->saveTransaction(t, nullptr));
        return t;
    }

    // The currency is looked up by its code, so a code other than EUR has to be in the currency
    // table before the call.
    std::shared_ptr<PlanItem> plan(const std::shared_ptr<Categories>& category, double sum,
                                   const std::string& currency = "EUR") {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency(currency);
        values.beginDate = fnd::testing::utc(2025, 3, 1);
        values.periodicity = Periodicity::create();
        auto item = PlanItem::create();
        EXPECT_TRUE(provider->getLogic<PlanItemLogic>()->savePlanItem(item, category, values))
            << category->name();
        return item;
    }

    // The screen as the selected second tab, its first load installed.
    template <typename Screen = BaseMainBudgetViewController>
    std::shared_ptr<Screen> showScreen() {
        auto made = ui::create<Screen>();
        // The screen is made in code, so the call that loading from a nib would make is made by
        // hand.
        made->awakeFromNib();
        screen = made;
        navigation = ui::create<ui::NavigationController>(made);
        other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, navigation});
        tabs->setSelectedIndex(1);
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        // The bars and the ground under them as the shell's tab bar draws them.
        testing::setShellRoot(*window, tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        settleScreen();
        return made;
    }

    // Runs the screen's loads and what they start until quiet.
    void settleScreen() {
        // Finishing a load can queue work for the main loop, and that work can start another load,
        // so one pass is not enough. The count is fixed at six: a longer chain would still be
        // running on return.
        for (int round = 0; round < 6; ++round) {
            if (screen) {
                screen->loadDataQueue().waitUntilAllOperationsAreFinished();
            }
            ui::testing::runUntilIdle();
        }
        if (window) {
            window->layoutIfNeeded();
        }
    }

    // The class of the screen on top of the budget screen's navigation controller, after the
    // pushes queued so far.
    std::string topScreen() {
        settleScreen();
        auto top = navigation ? navigation->topViewController() : nullptr;
        return top ? top->className() : std::string();
    }

    // Back to the budget screen, without animation.
    void popToScreen() {
        if (navigation && screen) {
            navigation->popToViewController(screen, false);
        }
        settleScreen();
    }

    // The condition is pasted in as the last AND term, so it has to be a complete expression over
    // st and t, with its own brackets if it uses OR. Nothing here separates income from expenses;
    // the condition has to. TOTAL gives 0 rather than NULL when no row matches.
    double plainSum(const std::string& where) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(st.sum) FROM splitTransaction st JOIN transactions t ON t.primaryKey = "
            "st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (0,3) "
            "AND t.date >= " +
            std::to_string(kBudgetMarchStart) + " AND t.date < " +
            std::to_string(kBudgetAprilStart) + " AND " + where);
        const StatementPtr keep = statement;
        double total = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            total = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return total;
    }

    // Reads the first column of the first row. A result of -1 means that no row came back, which
    // keeps it apart from a real count of 0.
    int64_t countRows(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t total = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            total = static_cast<int64_t>(statementColumnDouble(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return total;
    }

    // A null record and one without a category both give "?", so the list keeps one entry per
    // record and positions stay comparable.
    static std::vector<std::string> namesOf(const BudgetCollectionView::Records& records) {
        std::vector<std::string> names;
        for (const auto& record : records) {
            auto category = record ? record->category() : nullptr;
            names.push_back(category ? category->name() : std::string("?"));
        }
        return names;
    }

    // An item that holds no record becomes "+", while a record without a category is "?". Garden,
    // sports and one item without a record give "Garden", "Sports & fitness", "+".
    static std::vector<std::string> namesOf(const BudgetGridSection& section) {
        std::vector<std::string> names;
        for (const auto& item : section) {
            auto record = BudgetCollectionView::recordOf(item);
            auto category = record ? record->category() : nullptr;
            names.push_back(record ? (category ? category->name() : std::string("?"))
                                   : std::string("+"));
        }
        return names;
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<Categories> garden, sports, salary;
    std::shared_ptr<BaseMainBudgetViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::NavigationController> other;
    std::shared_ptr<ui::TabBarController> tabs;
};

}  // namespace orv::testing
