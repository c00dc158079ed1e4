/*
 * Checks the tree of assets and liabilities, the account histories and the asset text report
 * against figures obtained without the engine. One fixture reckons the balances by SQL over the
 * ledger tables and compares them with the tree the engine returns; a second one, derived from it,
 * stores a few movements on new accounts and compares the rows with sums done by hand. The tree
 * has two roots, assets then liabilities, with groups below them and accounts below the groups.
 * Its values are converted, so ledger amounts are divided by the rate of the account's currency
 * before they are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/domain/reports/engine/UIConfiguration.h"

namespace orv {
namespace {

using testing::Figures;
using testing::ReportEngineTest;
using testing::ReportFixtureLedger;

class AssetsReportTest : public ReportEngineTest {
protected:
    // Each account's balance reckoned by SQL: the effect of every live registered row by kind
    // and by the balance types of the accounts it names, summed per account after the last row
    // that zeroes it (date, then key), divided by the rate of the account's currency.
    Figures reckonedBalances(const std::optional<fnd::Date>& date) {
        // typed holds the rows that count, with the balance types of the source and target
        // accounts, or -1 where there is no live account. effects then gives one line for each
        // account a row moves. For type 1 the signs turn round, because a positive balance there
        // is money owed: an expense of 30 gives -30 on type 0 and +30 on type 1. The closing NOT
        // EXISTS drops the effects at or before a zeroing row in (date, key) order, the zeroing
        // row included, so 400, a zeroing and 25 sum to 25.
        const std::string sql =
            "WITH typed AS (SELECT t.*, COALESCE(src.balanceType, -1) AS st, "
            "COALESCE(dst.balanceType, -1) AS dt FROM transactions t "
            "LEFT JOIN balance src ON src.primaryKey = t.cashFlowPrimaryKey AND src.isDeleted = 0 "
            "LEFT JOIN balance dst ON dst.primaryKey = t.secondCashFlowPrimaryKey AND "
            "dst.isDeleted = 0 "
            "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3)" +
            std::string(date ? " AND t.date <= ?" : "") +
            "), effects(k, d, pk, delta, zeroing) AS ("
            "SELECT cashFlowPrimaryKey, date, primaryKey, "
            "(CASE WHEN transactionType IN (1, 4, 5) THEN sum ELSE -sum END) * "
            "(CASE st WHEN 0 THEN 1 ELSE -1 END), 0 FROM typed "
            "WHERE transactionType IN (0, 1, 3, 4, 5, 6) AND st IN (0, 1) "
            "UNION ALL SELECT cashFlowPrimaryKey, date, primaryKey, "
            "CASE WHEN st IN (0, 2) THEN -sum ELSE sum END, 0 FROM typed "
            "WHERE transactionType = 2 AND st >= 0 "
            "UNION ALL SELECT secondCashFlowPrimaryKey, date, primaryKey, "
            "CASE WHEN dt IN (0, 2) THEN secondSum ELSE -secondSum END, 0 FROM typed "
            "WHERE transactionType = 2 AND dt >= 0 "
            "UNION ALL SELECT assetsPrimaryKey, date, primaryKey, "
            "CASE transactionType WHEN 3 THEN sum ELSE -sum END, 0 FROM typed "
            "WHERE transactionType IN (3, 4) AND isBalanceChange <> 0 "
            "UNION ALL SELECT assetsPrimaryKey, date, primaryKey, 0, 1 FROM typed "
            "WHERE transactionType = 4 AND isBalanceChange = 0 "
            "UNION ALL SELECT liabilitiesPrimaryKey, date, primaryKey, sum, 0 FROM typed "
            "WHERE transactionType = 5 AND isBalanceChange <> 0 "
            "UNION ALL SELECT liabilitiesPrimaryKey, date, primaryKey, -(principal + "
            "extraPayment), 0 FROM typed WHERE transactionType = 6 "
            "UNION ALL SELECT cashFlowPrimaryKey, date, primaryKey, sum, 0 FROM typed "
            "WHERE transactionType IN (7, 8)) "
            "SELECT e.k, SUM(e.delta) / c.rate FROM effects e "
            "JOIN balance b ON b.primaryKey = e.k JOIN currency c ON c.key = b.currencyKey "
            "WHERE NOT EXISTS (SELECT 1 FROM effects z WHERE z.zeroing = 1 AND z.k = e.k AND "
            "(z.d, z.pk) >= (e.d, e.pk)) GROUP BY e.k";
        std::vector<fnd::Value> values;
        if (date) {
            // The date is bound in whole seconds, and the <= in the SQL counts a row dated in the
            // very second asked for.
            values.emplace_back(int64_t(date->timeIntervalSince1970()));
        }
        return figuresOf(sql, values);
    }

    // Adds up the totals again from the accounts upwards, so a wrong group or root is found even
    // when each account is right. A failed ASSERT_EQ leaves this method alone; the calling test
    // goes on.
    void expectBalances(const std::optional<fnd::Date>& date, const std::string& name) {
        const Figures expected = reckonedBalances(date);
        const auto trees = engine->dataAssetsLiabilities(date);
        ASSERT_EQ(trees.size(), 2u);
        EXPECT_EQ(trees[0]->primaryKey(), DiagramReportItemLogic::kAssetsRootKey);
        EXPECT_EQ(trees[1]->primaryKey(), DiagramReportItemLogic::kLiabilitiesRootKey);
        std::map<std::string, double> shown;
        std::map<std::string, std::string> groupOf;
        double assets = 0;
        double liabilities = 0;
        for (size_t side = 0; side < 2; ++side) {
            double rootTotal = 0;
            for (const auto& group : trees[side]->items()) {
                double groupTotal = 0;
                for (const auto& account : group->items()) {
                    shown[account->primaryKey()] = account->value();
                    groupOf[account->primaryKey()] = group->primaryKey();
                    // Liabilities are debts: each adds what it owes, whatever its sign.
                    groupTotal += side == 0 ? account->value() : std::fabs(account->value());
                    EXPECT_TRUE(account->items().empty());
                }
                // The totals are sums of the very values shown, so they are held to 1e-9, while
                // the SQL figures below get 0.005.
                EXPECT_NEAR(group->value(), groupTotal, 1e-9) << name;
                rootTotal += group->value();
            }
            // The root adds the groups as they are, because debts were already turned positive one
            // level down. With a card at -320.5 and a loan at 900 the groups are 320.5 and 900,
            // and the root is 1220.5.
            EXPECT_NEAR(trees[side]->value(), rootTotal, 1e-9) << name;
            (side == 0 ? assets : liabilities) = rootTotal;
        }
        EXPECT_EQ(shown.size(), 6u) << name << ": every live account once";
        // The SQL gives no line for an account without effects, or with none after its last
        // zeroing, while the tree still lists it; such an account is expected at 0.
        for (const auto& [key, value] : shown) {
            const auto found = expected.find(key);
            EXPECT_NEAR(value, found == expected.end() ? 0 : found->second, 0.005)
                << name << ": " << key;
        }
        // The six accounts fill four groups, two under each root. Comparing whole maps also
        // catches an account that is missing or sits in another group.
        EXPECT_EQ(groupOf, (std::map<std::string, std::string>{
                               {"cash", DiagramReportItemLogic::kCashFlowGroupKey},
                               {"bank", DiagramReportItemLogic::kCashFlowGroupKey},
                               {"savings", DiagramReportItemLogic::kCashFlowGroupKey},
                               {"card", DiagramReportItemLogic::kCreditCardGroupKey},
                               {"car", DiagramReportItemLogic::kOtherAssetsGroupKey},
                               {"loan", DiagramReportItemLogic::kOtherLiabilitiesGroupKey}}))
            << name;
    }
};

TEST_F(AssetsReportTest, EveryAccountEqualsTheSqlFigureAtTheEndOfJanuaryAndWithoutADate) {
    expectBalances(ReportFixtureLedger::day(2024, 1, 31, 23, 59, 59), "end of January");
    expectBalances(std::nullopt, "without a date");
    // The last second of January counts, the first of February does not.
    const auto atEnd =
        engine->dataAssetsLiabilities(ReportFixtureLedger::day(2024, 1, 31, 23, 59, 59));
    const auto beforeEnd =
        engine->dataAssetsLiabilities(ReportFixtureLedger::day(2024, 1, 31, 23, 59, 58));
    const auto cashOf = [](const DiagramReportItemLogic::ReportItems& trees) {
        for (const auto& group : trees[0]->items()) {
            for (const auto& account : group->items()) {
                if (account->primaryKey() == "cash") {
                    return account->value();
                }
            }
        }
        return 0.0;
    };
    // The row at 23:59:59 takes 22 out of cash, so the earlier tree stands 22 higher.
    EXPECT_NEAR(cashOf(beforeEnd) - cashOf(atEnd), 22, 1e-9) << "the 22 of 23:59:59";
}

// A card paid beyond what it owed stands at -320.50 beside the loan: the liabilities add the two
// debts (the card by its magnitude), never one less the other.
TEST_F(AssetsReportTest, LiabilitiesAddUpAsDebtsWhateverTheSignOfACard) {
    const auto valueOf = [](const ReportItemPtr& root, const std::string& key) {
        for (const auto& group : root->items()) {
            for (const auto& account : group->items()) {
                if (account->primaryKey() == key) {
                    return account->value();
                }
            }
        }
        return 0.0;
    };
    const double card = valueOf(engine->dataAssetsLiabilities(std::nullopt)[1], "card");
    auto transactions = provider->getLogic<TransactionLogic>();
    auto cardAccount =
        std::dynamic_pointer_cast<Balance>(provider->getLogicForType("Balance")->getObject("card"));
    ASSERT_TRUE(transactions && cardAccount);
    auto adjustment = Transaction::create();
    adjustment->setTransactionClassType(Transaction::kClassRegistered);
    adjustment->setTransactionTypeIdentifier(Transaction::kBalanceAdjustment);
    adjustment->setDate(ReportFixtureLedger::day(2024, 1, 15));
    // An adjustment adds its sum to the account unchanged, so this brings the card to exactly
    // -320.5: from 80 the sum is -400.5, and 80 - 400.5 = -320.5. The value shown is converted and
    // the sum is not, which fits because the card's rate is 1.
    adjustment->setSum(-(card + 320.5));
    adjustment->setCashFlow(cardAccount);
    adjustment->setSplitArray({});
    TransactionChangeFlags flags;
    flags.perform = false;
    flags.checkOpening = false;
    ASSERT_TRUE(transactions->addTransaction(adjustment, flags).ok());

    const auto trees = engine->dataAssetsLiabilities(std::nullopt);
    const double loan = valueOf(trees[1], "loan");
    EXPECT_NEAR(valueOf(trees[1], "card"), -320.5, 1e-9) << "the row keeps its sign";
    EXPECT_NEAR(trees[1]->value(), 320.5 + std::fabs(loan), 1e-9);
    for (const auto& group : trees[1]->items()) {
        if (group->primaryKey() == DiagramReportItemLogic::kCreditCardGroupKey) {
            // The group takes the magnitude too, so its value differs in sign from the only card
            // row below it.
            EXPECT_NEAR(group->value(), 320.5, 1e-9);
        }
    }
}

// Sorting and colouring are checked together at both levels. A colour belongs to a position and
// not to an account: the largest item gets index 0, so colours given out before sorting would end
// up out of step.
TEST_F(AssetsReportTest, RowsAreTitledSortedAndColouredByLevel) {
    const auto trees = engine->dataAssetsLiabilities(std::nullopt);
    ASSERT_EQ(trees.size(), 2u);
    const auto& assets = trees[0];
    EXPECT_EQ(assets->name(), OVTextServices::shared()->localizedStringForKey("AssetsTitle"));
    EXPECT_EQ(assets->color(), UIConfiguration::reportBlueColor()) << "roots keep their colour";
    EXPECT_EQ(trees[1]->color(), UIConfiguration::reportRedColor());
    for (const auto& tree : trees) {
        for (size_t i = 0; i < tree->items().size(); ++i) {
            const auto& group = tree->items()[i];
            EXPECT_EQ(group->color(), UIConfiguration::reportItemColorAtIndex(i));
            if (i > 0) {
                EXPECT_GE(tree->items()[i - 1]->value(), group->value());
            }
            for (size_t j = 0; j < group->items().size(); ++j) {
                EXPECT_EQ(group->items()[j]->color(), UIConfiguration::reportItemColorAtIndex(j))
                    << "numbering restarts per level";
                if (j > 0) {
                    EXPECT_GE(group->items()[j - 1]->value(), group->items()[j]->value());
                }
            }
        }
    }
}

// The filter is set to the card alone, which would leave no asset account if it were applied. The
// second half removes the only two liabilities, so their root stays, with no groups under it and a
// total of 0.
TEST_F(AssetsReportTest, GroupsWithoutAccountsAreLeftOutAndTheAccountFilterPlaysNoPart) {
    settings()->setReportsCashFlow({});
    auto balances = provider->getLogicForType("Balance");
    auto card = std::dynamic_pointer_cast<Balance>(balances->getObject("card"));
    auto loan = std::dynamic_pointer_cast<Balance>(balances->getObject("loan"));
    ASSERT_TRUE(card && loan);
    settings()->setReportsCashFlow({card});
    const auto filtered = engine->dataAssetsLiabilities(std::nullopt);
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0]->items().size(), 2u) << "the account filter is not applied";

    // The liabilities leave the account lists as a deletion leaves them.
    card->setIsDeleted(true);
    loan->setIsDeleted(true);
    // Called after both accounts are marked and before the next tree is built, so that no account
    // list made before the marks is used for it.
    provider->getLogic<BalanceLogic>()->clearArrays();
    const auto withoutLiabilities = engine->dataAssetsLiabilities(std::nullopt);
    ASSERT_EQ(withoutLiabilities.size(), 2u);
    EXPECT_TRUE(withoutLiabilities[1]->items().empty());
    EXPECT_EQ(withoutLiabilities[1]->value(), 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Compares the order as well as the members, since the lists are matched key by key. The calls
// take no dates: the period comes from the report settings and has to be January here.
TEST_F(AssetsReportTest, AccountHistoriesAreTheRegisteredRowsOfThePeriodNewestFirst) {
    const std::vector<fnd::Value> january{
        fnd::Value(int64_t(ReportFixtureLedger::day(2024, 1, 1, 0).timeIntervalSince1970())),
        fnd::Value(
            int64_t(ReportFixtureLedger::day(2024, 1, 31, 23, 59, 59).timeIntervalSince1970()))};
    const auto keysOf = [](const DiagramReportItemLogic::Transactions& list) {
        std::vector<std::string> keys;
        for (const auto& t : list) {
            keys.push_back(t->primaryKey());
        }
        return keys;
    };
    const std::string registered =
        "t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.transactionType NOT IN (7, 8) "
        "AND t.date >= ? AND t.date <= ?";
    const auto loanRows = rowsOf("SELECT t.primaryKey FROM transactions t WHERE " + registered +
                                     " AND t.liabilitiesPrimaryKey = 'loan' ORDER BY t.date DESC, "
                                     "t.primaryKey",
                                 january);
    // Two empty lists would compare equal, so the SQL side must have rows for the next check to
    // mean something.
    EXPECT_FALSE(loanRows.empty());
    EXPECT_EQ(keysOf(engine->getTransactionArrayByLiabilitesPrimaryKeyForReport("loan")), loanRows);
    // The category hangs on the split rows, not on the transaction. EXISTS lists a transaction
    // once even when two of its splits carry the category.
    const auto interestRows =
        rowsOf("SELECT t.primaryKey FROM transactions t WHERE " + registered +
                   " AND EXISTS (SELECT 1 FROM splitTransaction s WHERE s.transactionsPrimaryKey = "
                   "t.primaryKey AND s.categoryPrimaryKey = 'interest') ORDER BY t.date DESC, "
                   "t.primaryKey",
               january);
    EXPECT_FALSE(interestRows.empty());
    EXPECT_EQ(keysOf(engine->getTransactionArrayByCategoryPrimaryKeyForReportAssets("interest")),
              interestRows);
    // The report filters narrow them too.
    settings()->setReportsClearedType(1);
    EXPECT_EQ(keysOf(engine->getTransactionArrayByLiabilitesPrimaryKeyForReport("loan")),
              rowsOf("SELECT t.primaryKey FROM transactions t WHERE " + registered +
                         " AND t.liabilitiesPrimaryKey = 'loan' AND t.isCleared = 1 ORDER BY "
                         "t.date DESC, t.primaryKey",
                     january));
}

TEST_F(AssetsReportTest, TheAssetTextReportListsOtherAssetsWithTheirStoredBalance) {
    auto car =
        std::dynamic_pointer_cast<Balance>(provider->getLogicForType("Balance")->getObject("car"));
    ASSERT_TRUE(car);
    // Set before the report is built, because the name is put together from the account's name
    // and, in brackets, its description.
    car->setDescription("family car");
    const auto items = engine->dataAssetCashFlow();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->name(), "Account car (family car)");
    EXPECT_EQ(items[0]->detail()->itemName, items[0]->name());
    EXPECT_EQ(items[0]->currentValue(), car->defaultCurrencySum());
    EXPECT_EQ(items[0]->detail()->currentValue, car->defaultCurrencySum());
    // Equity does not go below 0: a stored balance of 500 gives 500, one of -500 gives 0.
    EXPECT_EQ(items[0]->detail()->currentValueEquity,
              car->defaultCurrencySum() > 0 ? car->defaultCurrencySum() : 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Accounts of their own beside the fixture's, with a few movements each, so that every balance
// is a figure worked out by hand.
class AssetsByHandTest : public AssetsReportTest {
protected:
    // The type decides the group of the account and the signs of its movements. The test compares
    // its figures unconverted, which needs a currency at rate 1. The store is checked with
    // EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that returns a value.
    std::shared_ptr<Balance> account(const std::string& key, int32_t type) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setName(key);
        made->setBalanceType(type);
        made->setCurrency(provider->getLogic<CurrencyLogic>()->getCurrency("EUR"));
        EXPECT_TRUE(provider->getLogic<BalanceLogic>()
                        ->addObject(made, {.perform = false, .sendICloud = false})
                        .ok());
        return made;
    }
    // A registered movement on 20 February 2024 at the hour given, stored through the logic.
    std::shared_ptr<Transaction> movement(int32_t kind, const std::shared_ptr<Balance>& source,
                                          double sum, int hour) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        // The hour orders the movements within the day, which matters as soon as one of them
        // zeroes an account.
        t->setDate(ReportFixtureLedger::day(2024, 2, 20, hour));
        t->setSum(sum);
        t->setCashFlow(source);
        t->setSplitArray({});
        // Handed back before store() is called, so that the caller can fill in the second account,
        // asset or liability.
        return t;
    }
    // Call it once the movement is complete. A refused movement ends store() alone; the test is
    // marked as failed but runs on to its sums.
    void store(const std::shared_ptr<Transaction>& t) {
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        ASSERT_TRUE(provider->getLogic<TransactionLogic>()->addTransaction(t, flags).ok());
    }
    // Builds a new tree at each call, so it reflects the movements stored so far. A missing row
    // marks the test as failed and gives 0, as the method has to return something.
    double shown(const std::string& key) {
        for (const auto& tree : engine->dataAssetsLiabilities(std::nullopt)) {
            for (const auto& group : tree->items()) {
                for (const auto& row : group->items()) {
                    if (row->primaryKey() == key) {
                        return row->value();
                    }
                }
            }
        }
        ADD_FAILURE() << "no row for " << key;
        return 0;
    }
};

TEST_F(AssetsByHandTest, EachKindMovesTheAccountsItNames) {
    auto wallet = account("hand-wallet", 0);
    auto visa = account("hand-visa", 1);
    auto boat = account("hand-boat", 2);
    auto mortgage = account("hand-mortgage", 3);
    store(movement(Transaction::kOpeningBalance, wallet, 100, 1));
    store(movement(Transaction::kExpense, wallet, 30, 2));
    store(movement(Transaction::kOpeningBalance, visa, 100, 1));
    store(movement(Transaction::kExpense, visa, 30, 2));
    auto transfer = movement(Transaction::kTransfer, wallet, 50, 3);
    transfer->setSecondCashFlow(visa);
    transfer->setSecondSum(50);
    store(transfer);
    auto borrowed = movement(Transaction::kLiabilityGrows, wallet, 1000, 4);
    borrowed->setLiabilities(mortgage);
    borrowed->setIsBalanceChange(true);
    store(borrowed);
    auto payment = movement(Transaction::kLiabilityPayment, wallet, 120, 5);
    payment->setLiabilities(mortgage);
    payment->setPrincipal(100);
    // Interest leaves the wallet as part of the 120 but does not reduce the debt: 1000 - (100 +
    // 10) = 890, not 880.
    payment->setInterest(10);
    payment->setExtraPayment(10);
    store(payment);
    auto bought = movement(Transaction::kAssetIn, wallet, 400, 6);
    bought->setAssets(boat);
    bought->setIsBalanceChange(true);
    store(bought);
    // A sale without balance change zeroes the boat; a later purchase adds to 0 again.
    auto sold = movement(Transaction::kAssetOut, wallet, 300, 7);
    sold->setAssets(boat);
    // The flag decides between taking off 300 and setting to 0. A plain subtraction would leave
    // the boat at 400 - 300 = 100 and end the test at 130 instead of 30. The wallet gets its 300
    // in both cases.
    sold->setIsBalanceChange(false);
    store(sold);
    auto again = movement(Transaction::kAssetIn, wallet, 25, 8);
    again->setAssets(boat);
    again->setIsBalanceChange(true);
    store(again);
    store(movement(Transaction::kBalanceAdjustment, boat, 5, 9));

    // 100 - 30 - 50 + 1000 - 120 - 400 + 300 - 25
    EXPECT_NEAR(shown("hand-wallet"), 775, 1e-9);
    // A card owes more with each expense and less with each payment into it: 100 + 30 - 50.
    EXPECT_NEAR(shown("hand-visa"), 80, 1e-9);
    // 1000 borrowed, principal and extra payment repaid.
    EXPECT_NEAR(shown("hand-mortgage"), 890, 1e-9);
    // 400, zeroed, then 25 and an adjustment of 5.
    EXPECT_NEAR(shown("hand-boat"), 30, 1e-9);
}

}  // namespace
}  // namespace orv
