// The category store's report arrays over transactions the transaction logic reads and saves
// (its report query registered as at start-up).

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/model/Categories.h"
#include "app/model/SplitTransaction.h"
#include "app/settings/SettingsHandler.h"
#include "app/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;

// Fills March 2025 with two plans (rent 300, food 100) and a mix of transactions, some of which
// must count and some not. The report puts its figures into records held by the category objects,
// so the tests first ask for a report array and then read each category's record through
// `recordOf`.
class ReportBudgetArrayTest : public testing::BudgetTest {
protected:
    void SetUp() override {
        // The profile opens with a settings file, where the report filters are saved.
        savedDatabaseHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        BudgetTest::SetUp();
        // Opened again, the profile takes its settings file.
        ASSERT_TRUE(provider->reopenDatabase());
        ASSERT_TRUE(settings());
        auto currencies = provider->getLogic<CurrencyLogic>();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        category("home", 2);
        category("rent", 2, "home");
        category("food", 2);
        category("salary", 1);
        plan("rent", "rent", 300, globalDay(2025, 3, 1));
        plan("food", "food", 100, globalDay(2025, 3, 1));
        const fnd::Date day = berlin(2025, 3, 5, 12);
        // The empty key makes a line without a category, which the report has to show as an entry
        // of its own with 3.
        transaction("shop", day, 0, {{"rent", 250}, {"food", 40}, {"", 3}});
        transaction("pay", day, 1, {{"salary", 1000}});
        // A transfer never counts, whatever its lines say.
        transaction("move", day, 2, {{"food", 999}});
        // Planned and deleted rows do not count.
        transaction("plannedShop", day, 0, {{"food", 500}}, "cash", 1);
        transaction("deletedShop", day, 0, {{"food", 500}}, "cash", 0, true);
    }

    // The hooks are put back only after the base fixture has finished, so its teardown still runs
    // with the hooks the profile was opened with and later tests get the saved ones.
    void TearDown() override {
        BudgetTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks);
    }
    ProfileDatabaseHooks savedDatabaseHooks;

    std::shared_ptr<SettingsHandler> settings() {
        return std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
    }
    // The record is asked for by period, so these bounds have to stay the same as those in
    // `expenses()` and in the income call.
    static BudgetInfoPtr recordOf(const std::shared_ptr<Categories>& category) {
        return category->reportBudgetInfoFrom(berlin(2025, 3, 1), berlin(2025, 3, 31));
    }
    CategoryLogic::List expenses() {
        return categories->getReportBudgetArrayForPeriod(berlin(2025, 3, 1), berlin(2025, 3, 31),
                                                         false);
    }
    // Null when no category has the key, so callers assert the result before using it. The empty
    // key finds the entry for lines without a category.
    static std::shared_ptr<Categories> keyed(const CategoryLogic::List& list,
                                             const std::string& key) {
        for (const auto& category : list) {
            if (category->primaryKey() == key) {
                return category;
            }
        }
        return nullptr;
    }
};

TEST_F(ReportBudgetArrayTest, SubcategoriesShowUnderTheirEmptyParentAndLinesWithoutCategory) {
    const auto list = expenses();
    // The three are home, food and the entry for lines without a category. Rent is not at this
    // level because it sits under home, and salary is income.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->fullName() < b->fullName();
    }));

    auto home = keyed(list, "home");
    ASSERT_TRUE(home);
    auto homeRecord = recordOf(home);
    // Home has no plan or line of its own; the zeros show that the 300 and 250 of rent are not
    // added to the parent's own sums.
    EXPECT_DOUBLE_EQ(homeRecord->planSum(), 0);
    EXPECT_DOUBLE_EQ(homeRecord->factSum(), 0);
    ASSERT_EQ(homeRecord->subItems().size(), 1u);
    const auto& rent = homeRecord->subItems().front();
    EXPECT_EQ(rent->primaryKey(), "rent");
    EXPECT_DOUBLE_EQ(rent->planSum(), 300);
    EXPECT_DOUBLE_EQ(rent->factSum(), 250);
    EXPECT_EQ(rent->planItems().size(), 1u);

    auto food = keyed(list, "food");
    ASSERT_TRUE(food);
    EXPECT_DOUBLE_EQ(recordOf(food)->planSum(), 100);
    // Only the 40 from "shop" counts. The transfer would raise it to 1039, and the planned or the
    // deleted row to 540.
    EXPECT_DOUBLE_EQ(recordOf(food)->factSum(), 40);

    auto none = keyed(list, "");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->forUncategorized());
    EXPECT_DOUBLE_EQ(recordOf(none)->factSum(), 3);

    // A second call starts its records afresh.
    expenses();
    // Adding to the records of the first call would give 80 here.
    EXPECT_DOUBLE_EQ(recordOf(food)->factSum(), 40);

    const auto income =
        categories->getReportBudgetArrayForPeriod(berlin(2025, 3, 1), berlin(2025, 3, 31), true);
    ASSERT_EQ(income.size(), 1u);
    EXPECT_EQ(income.front()->primaryKey(), "salary");
    EXPECT_DOUBLE_EQ(recordOf(income.front())->factSum(), 1000);
}

TEST_F(ReportBudgetArrayTest, SavedCategoriesNarrowPlansAndLines) {
    settings()->setReportsCategory({categories->getCategory("food")});
    const auto list = expenses();
    // Home drops out together with rent, and so does the entry for lines without a category, since
    // its 3 belongs to no chosen category.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->primaryKey(), "food");
    EXPECT_DOUBLE_EQ(recordOf(list.front())->planSum(), 100);
    EXPECT_DOUBLE_EQ(recordOf(list.front())->factSum(), 40);
}

// A split expense of three-decimal lines in a two-place currency, quick-saved as the Today
// extension saves it: its stored lines are rounded and add up to its sum, it goes on the account
// once, the search finds it and it counts in the cash-flow series with the lines as stored.
class CashFlowOfSavedTransactionsTest : public testing::RegistrationTest {};

TEST_F(CashFlowOfSavedTransactionsTest, SavedSplitExpenseCountsWithItsStoredLines) {
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES ('food', "
                   "'food', 2), ('fuel', 'fuel', 2)"),
              SQLITE_DONE);
    auto categories = provider->getLogic<CategoryLogic>();
    auto expense = transaction(Transaction::kExpense, 0);
    expense->setCashFlow(cash);
    expense->setDescription("Weekly shop");
    // Starts from no lines, so the stored amounts can come only from the three added below.
    expense->setSplitArray({});
    // The raw lines add up to 6.342, and 1.005 lies on a rounding edge, so the checks compare with
    // what was stored and not with a fixed figure. Food comes twice to show that lines of one
    // category stay separate.
    for (const auto& [key, sum] : std::vector<std::pair<std::string, double>>{
             {"food", 1.005}, {"fuel", 2.004}, {"food", 3.333}}) {
        expense->addCategories(categories->getCategory(key))->setSum(sum);
    }
    provider->setTestMode(true);
    const double before = cash->sum();
    ASSERT_TRUE(transactions->saveTransactionEditValue(nullptr, expense));
    // Queued work has to finish before the rows and the account's sum are read.
    fnd::testing::settleQueues();

    // Lines of two places that add up to the stored sum, and the account moved by it once.
    const double storedSum = std::stod(text(
        "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + expense->primaryKey() + "'"));
    EXPECT_NEAR(std::stod(text("SELECT SUM(`sum`) FROM `splitTransaction`")), storedSum, 1e-9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE ROUND(`sum`, 2) <> `sum`"), 0);
    // A sum applied twice would leave `before - 2 * storedSum`.
    EXPECT_NEAR(cash->sum(), before - storedSum, 1e-9);
    // The running sum kept on the account object has to agree with the one the balance logic works
    // out.
    EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);

    // The search box finds it by its description and by its amount.
    char amount[32];
    // The amount is written with two decimals, so a sum of 6.3 is asked for as "6.30".
    std::snprintf(amount, sizeof amount, "%.2f", std::fabs(storedSum));
    for (const std::string& asked : {std::string("shop"), std::string(amount)}) {
        SCOPED_TRACE(asked);
        const auto found = transactions->searchTransactions(asked, nullptr, false);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(found->front()->primaryKey(), expense->primaryKey());
    }

    const fnd::Date from(kLaterDate - 86400);
    const fnd::Date to(kLaterDate + 86400);
    // Gives the outcome of the last point, or -1 when the series is empty. The expected sums are
    // positive, so an empty series cannot pass by accident.
    auto outcomeOf = [&](const CategoryLogic::List& chosen) {
        CategoryLogic::CashFlowGraphFilter filter;
        filter.filtrPeriod = CategoryLogic::kCashFlowWeek;
        filter.categories = chosen;
        const auto points = categories->getArrayForCashFlowGraphFrom(from, to, filter);
        return points.empty() ? -1.0 : points.back()->factOutcomeSum();
    };
    const int64_t lines = count("SELECT COUNT(*) FROM `splitTransaction`");
    EXPECT_EQ(lines, 3);
    const std::string stored = text("SELECT SUM(`sum`) FROM `splitTransaction`");
    EXPECT_NEAR(outcomeOf({}), std::stod(stored), 1e-9);
    EXPECT_NEAR(outcomeOf({}), std::fabs(storedSum), 1e-9);
    const std::string food =
        text("SELECT SUM(`sum`) FROM `splitTransaction` WHERE `categoryPrimaryKey` = 'food'");
    // With food chosen, two of the three lines count and the fuel line has to stay out, although
    // it belongs to the same transaction.
    EXPECT_NEAR(outcomeOf({categories->getCategory("food")}), std::stod(food), 1e-9);
}

}  // namespace
}  // namespace orv
