/*
 * Checks the monthly sums on the category tiles against an independent SQL sum over the same rows.
 * The test saves expenses inside and outside March 2025, opens the grid with the clock set to 10
 * March, and compares each tile's fact and ring with the plain total. A group is compared with the
 * total of its subcategories.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

// 10 March 2025, midday UTC, and the first and last second of March.
constexpr double kMarch10 = 1741608000;
constexpr double kMarchStart = 1740787200;
// The start of April is an exclusive upper bound: 1740787200 plus 31 days of 86400 seconds gives
// 1743465600.
constexpr double kAprilStart = 1743465600;

class CategoryGridFiguresTest : public testing::CategoryGridTest {
protected:
    void SetUp() override {
        CategoryGridTest::SetUp();
        scope().clock()->setNow(fnd::Date(kMarch10));
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        // The currency was inserted behind CurrencyLogic's back, so its arrays are cleared before
        // the default is read.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        auto balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances->fillNewDatabase().ok());
        const auto cash = balances->arrayCashAssets();
        wallet = cash.empty() ? nullptr : cash.front();
        ASSERT_TRUE(wallet);
    }

    // A registered expense on `category` of `sum` at `date`.
    void spend(const std::shared_ptr<Categories>& category, double sum, double date) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setCashFlow(wallet);
        t->addCategories(category)->setSum(sum);
        t->setDate(fnd::Date(date));
        ASSERT_TRUE(provider->getLogic<TransactionLogic>()->saveTransaction(t, nullptr));
    }

    // March's registered split lines of the category, summed by plain SQL.
    double plainMarchSum(const std::string& key) {
        // TOTAL gives 0.0 instead of NULL when no line matches, so a category without expenses
        // needs no special case. The date range includes the first second of March and excludes
        // the first of April.
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(st.sum) FROM splitTransaction st JOIN transactions t ON t.primaryKey = "
            "st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (0,3) "
            "AND st.categoryPrimaryKey = '" + key + "' AND t.date >= " +
            std::to_string(kMarchStart) + " AND t.date < " + std::to_string(kAprilStart));
        const StatementPtr keep = statement;
        double total = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            total = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return total;
    }

    std::shared_ptr<Balance> wallet;
};

TEST_F(CategoryGridFiguresTest, TilesShowThisMonthsFactsAsThePlainSumGivesThem) {
    // The categories come from the logic object because the grid is not open yet; the expenses
    // have to be saved before it loads its figures.
    const auto shown = categories->arrayOutcomeCategory();
    std::shared_ptr<Categories> garden;
    std::shared_ptr<Categories> pets;
    for (const auto& category : shown) {
        if (category->name() == "Garden") {
            garden = category;
        } else if (category->name() == "Pets") {
            pets = category;
        }
    }
    ASSERT_TRUE(garden && pets);
    // A group's figures are those of its subcategories.
    ASSERT_TRUE(pets->hasSubcategoriesStrong());
    const auto pet = pets->categoryArrayWithOutDeleteCategory();
    ASSERT_GE(pet.size(), 2U);
    // Garden's March total is 40 + 2.5 = 42.5. The 99 falls on 26 February, so a tile showing
    // 141.5 would have ignored the start of the month.
    spend(garden, 40, kMarch10 - 86400);
    spend(garden, 2.5, kMarchStart + 3600);
    spend(garden, 99, kMarchStart - 3600 * 24 * 3);  // February: not this month
    spend(pet[0], 12, kMarch10);
    spend(pet[1], 7.25, kMarch10 + 3600);
    showHost();
    const auto items = host->grid->categoryItems();
    // Without this count the test would pass even if neither tile was in the grid, as the loop
    // would skip all the others.
    int checked = 0;
    for (const auto& category : items) {
        if (category->name() != "Garden" && category->name() != "Pets") {
            continue;
        }
        SCOPED_TRACE(category->name());
        ++checked;
        double plain = plainMarchSum(category->primaryKey());
        // The expenses were saved on the children, so the group's own key finds none of them and
        // the children's sums are added: 12 + 7.25 = 19.25.
        if (category == pets) {
            for (const auto& child : pet) {
                plain += plainMarchSum(child->primaryKey());
            }
            EXPECT_DOUBLE_EQ(plain, 19.25);
        }
        EXPECT_GT(plain, 0);
        EXPECT_NEAR(category->currentBudgetFactSum(), plain, 1e-9);
        // No plan, a fact: the ring is full (progress 2).
        EXPECT_EQ(category->currentBudgetProgressValue(), 2);
        auto cell = tile(indexOf(category->name()));
        // The ring is compared only when the tile has a cell; the sum and progress checks above do
        // not depend on one.
        if (cell) {
            EXPECT_EQ(cell->imageBackgroundView()->procent(), 2);
        }
    }
    EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace orv
