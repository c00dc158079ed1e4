// The category store's report arrays over transactions the transaction logic reads and saves
// (its report query registered as at start-up).

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/testing/ReportTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::berlin;

// The report arrays over the transaction logic's own query (registered as at start-up): it
// leaves out planned and deleted rows, opening balances and rows outside the period, and takes
// only transactions with a line in the chosen categories; the arrays skip transfers. The
// figures are the ones the budgets' tests get from the same rows read with plain SQL.
class ReportBudgetArrayOfTheQueryTest : public testing::ReportBudgetRowsTest {};

TEST_F(ReportBudgetArrayOfTheQueryTest, FiguresAreThoseOfTheRowsReadWithPlainSql) {
    transaction("opening", berlin(2025, 3, 2), 7, {{"food", 70}});
    transaction("april", berlin(2025, 4, 2), 0, {{"food", 11}});
    // An expense without lines counts as uncategorized.
    transaction("lineless", berlin(2025, 3, 6), 0, {});
    sql("UPDATE `transactions` SET `sum` = 8 WHERE `primaryKey` = 'lineless'");

    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every category", {}, "- 0/11, food 100/40, home 0/0 [rent 300/250] | salary 0/1000"},
        {"food chosen", {"food"}, "food 100/40 | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Categories>> chosen;
        for (const auto& key : c.chosen) {
            chosen.push_back(categories->getCategory(key));
        }
        settings()->setReportsCategory(chosen);
        const auto figures = [&] {
            return figuresOf(reportArray(false)) + " | " + figuresOf(reportArray(true));
        };
        const std::string byQuery = figures();
        EXPECT_EQ(byQuery, c.expected);
        testing::RowsAnswerReportTransactions rows;
        EXPECT_EQ(figures(), byQuery);
    }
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
    expense->setSplitArray({});
    for (const auto& [key, sum] : std::vector<std::pair<std::string, double>>{
             {"food", 1.005}, {"fuel", 2.004}, {"food", 3.333}}) {
        expense->addCategories(categories->getCategory(key))->setSum(sum);
    }
    provider->setTestMode(true);
    const double before = cash->sum();
    ASSERT_TRUE(transactions->saveTransactionEditValue(nullptr, expense));
    fnd::testing::settleQueues();

    // Lines of two places that add up to the stored sum, and the account moved by it once.
    const double storedSum = std::stod(text(
        "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + expense->primaryKey() + "'"));
    EXPECT_NEAR(std::stod(text("SELECT SUM(`sum`) FROM `splitTransaction`")), storedSum, 1e-9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE ROUND(`sum`, 2) <> `sum`"), 0);
    EXPECT_NEAR(cash->sum(), before - storedSum, 1e-9);
    EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);

    // The search box finds it by its description and by its amount.
    char amount[32];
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
    EXPECT_NEAR(outcomeOf({categories->getCategory("food")}), std::stod(food), 1e-9);
}

}  // namespace
}  // namespace orv
