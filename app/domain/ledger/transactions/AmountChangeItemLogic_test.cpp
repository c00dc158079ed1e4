/*
 * Checks the stream of account movements against a small table whose rows are inserted with plain
 * SQL. The fixture fills the table before each test through insert; items then runs the
 * enumeration and gathers what the visitor receives, and datesOf cuts that list down to dates for
 * comparison. The tests ask which rows are chosen and in what order, how the second side is worked
 * out per type, how a visitor ends the stream, and how the account condition numbers its
 * parameters. Changing a row in SetUp can shift the expected lists of several tests.
 */
#include "app/domain/ledger/transactions/AmountChangeItemLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/AmountChangeItem.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

// Rows written straight into `transactions`, so that the stream is checked against the stored
// columns it reads.
class AmountChangeItemLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        logic = provider->getLogic<AmountChangeItemLogic>();
        ASSERT_TRUE(logic);
        // Dates are unique, so that an item is told by its date.
        insert({.date = 100, .type = Transaction::kExpense, .sum = 10});
        // Cash is the destination here, so this row reaches a query for "cash" through its second
        // side. The two sums differ (30 and 29) so that a second sum copied from the first would
        // be noticed.
        insert({.date = 200,
                .type = Transaction::kTransfer,
                .sum = 30,
                .cashFlow = "outside",
                .second = "cash",
                .secondSum = 29});
        // The loan's share is principal plus extra payment, 50 + 5 = 55, which differs from the 60
        // paid from "outside".
        insert({.date = 300,
                .type = Transaction::kLiabilityPayment,
                .sum = 60,
                .cashFlow = "outside",
                .liabilities = "loan",
                .principal = 50,
                .extraPayment = 5});
        // Inserted after rows with later dates yet expected first, so insertion order cannot pass
        // for date order.
        insert({.date = 50, .type = Transaction::kOpeningBalance, .sum = 7, .deleted = 1});
        insert({.date = 60, .type = Transaction::kExpense, .sum = 1000, .deleted = 1});
        insert({.date = 400,
                .type = Transaction::kIncome,
                .sum = 5,
                .classType = Transaction::kClassImported});
        insert({.date = 410,
                .type = Transaction::kIncome,
                .sum = 1000,
                .classType = Transaction::kClassPlanned});
        insert({.date = 420,
                .type = Transaction::kIncome,
                .sum = 1000,
                .classType = Transaction::kClassAutomatic});
        // No second sum is stored, so the 20 expected for the house has to come from the row's own
        // sum. The apostrophe in the account key would end a quoted SQL literal early if keys were
        // pasted into the statement instead of bound.
        insert({.date = 500,
                .type = Transaction::kAssetIn,
                .sum = 20,
                .cashFlow = "o'brien",
                .assets = "house",
                .balanceChange = 1});
        // Touches no account that the tests ask for, so it must stay out of their results.
        insert({.date = 600, .type = Transaction::kExpense, .sum = 1, .cashFlow = "outside"});
    }

    // One row of the table, with defaults for the columns a test does not care about. Designated
    // initialisers must follow the order of these fields, so a new field has to be placed where
    // the callers can still name it in sequence.
    struct Row {
        double date = 0;
        int type = 0;
        double sum = 0;
        std::string cashFlow = "cash";
        std::string second = "";
        double secondSum = 0;
        std::string assets = "";
        std::string liabilities = "";
        double principal = 0;
        double extraPayment = 0;
        int classType = Transaction::kClassRegistered;
        int deleted = 0;
        int balanceChange = 0;
    };
    // Binds one value per placeholder, in the order of the column list; a new column means
    // extending all three. A failed assertion leaves just this helper, so SetUp would carry on
    // with the remaining rows.
    void insert(const Row& r) {
        // Keeps counting across the tests of one process, which gives the keys t1, t2 and so on
        // without a repeat.
        static int next = 0;
        ASSERT_EQ(
            provider->executeSQL(
                "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionType`, `sum`, "
                "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `secondSum`, "
                "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `principal`, `extraPayment`, "
                "`transactionClassType`, `isDeleted`, `isBalanceChange`) VALUES (?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {fnd::Value("t" + std::to_string(++next)), fnd::Value(r.date),
                 fnd::Value(int64_t(r.type)), fnd::Value(r.sum), fnd::Value(r.cashFlow),
                 fnd::Value(r.second), fnd::Value(r.secondSum), fnd::Value(r.assets),
                 fnd::Value(r.liabilities), fnd::Value(r.principal), fnd::Value(r.extraPayment),
                 fnd::Value(int64_t(r.classType)), fnd::Value(int64_t(r.deleted)),
                 fnd::Value(int64_t(r.balanceChange))}),
            SQLITE_DONE);
    }

    std::vector<std::shared_ptr<AmountChangeItem>> items(
        const std::vector<std::string>& keys, std::optional<fnd::Date> from = std::nullopt,
        std::optional<fnd::Date> to = std::nullopt) {
        std::vector<std::shared_ptr<AmountChangeItem>> seen;
        logic->enumerateAmountChangeItemFromDate(
            from, to, keys, [&seen](const std::shared_ptr<AmountChangeItem>& item, bool*) {
                seen.push_back(item);
            });
        return seen;
    }
    static std::vector<double> datesOf(const std::vector<std::shared_ptr<AmountChangeItem>>& list) {
        std::vector<double> dates;
        for (const auto& item : list) {
            dates.push_back(item->date());
        }
        return dates;
    }

    std::shared_ptr<AmountChangeItemLogic> logic;
};

// The bounds are tried on and beside stored dates: from 100 to 200 keeps both ends, from 101 drops
// the row at 100, and up to 99 leaves just the one at 50. With two keys the rows come as one list
// by date, the loan's 300 between the cash rows at 200 and 400.
TEST_F(AmountChangeItemLogicTest, StreamsTheRowsTouchingTheAccountsInDateOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::optional<fnd::Date> from, to;
        std::vector<double> dates;
    };
    const std::vector<Case> cases = {
        // The deleted opening balance counts, the deleted expense, planned and automatic rows
        // do not; the transfer into cash counts by its destination.
        {"cash, whole history", {"cash"}, std::nullopt, std::nullopt, {50, 100, 200, 400}},
        {"loan by its payment", {"loan"}, std::nullopt, std::nullopt, {300}},
        {"asset", {"house"}, std::nullopt, std::nullopt, {500}},
        {"a key with a quote", {"o'brien"}, std::nullopt, std::nullopt, {500}},
        {"several keys", {"cash", "loan"}, std::nullopt, std::nullopt, {50, 100, 200, 300, 400}},
        {"both bounds included", {"cash"}, fnd::Date(100), fnd::Date(200), {100, 200}},
        {"from only", {"cash"}, fnd::Date(101), std::nullopt, {200, 400}},
        {"to only", {"cash"}, std::nullopt, fnd::Date(99), {50}},
        {"unknown account", {"nobody"}, std::nullopt, std::nullopt, {}},
        {"no keys", {}, std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(datesOf(items(c.keys, c.from, c.to)), c.dates) << c.name;
    }
}

TEST_F(AmountChangeItemLogicTest, ItemsCarryTheSecondSideByType) {
    // "outside" is not asked for, yet its transfer and its payment arrive through their second
    // sides, cash and loan.
    const auto all = items({"cash", "loan", "house"});
    // Returns a reference into the list above, which therefore has to outlive it. Comparing
    // doubles exactly works because the dates are small whole numbers.
    auto at = [&all](double date) -> const AmountChangeItem& {
        for (const auto& item : all) {
            if (item->date() == date) {
                return *item;
            }
        }
        ADD_FAILURE() << "no item at " << date;
        return *all.front();
    };
    struct Case {
        double date;
        int type;
        std::string first, second;
        double sum, secondSum;
        bool balanceChange;
    };
    // The second sum follows a different rule per type: zero for an expense, the stored second sum
    // for a transfer, principal plus extra payment for a loan payment, and the whole sum for an
    // asset.
    const std::vector<Case> cases = {
        {100, Transaction::kExpense, "cash", "", 10, 0, false},
        {200, Transaction::kTransfer, "outside", "cash", 30, 29, false},
        {300, Transaction::kLiabilityPayment, "outside", "loan", 60, 55, false},
        {500, Transaction::kAssetIn, "o'brien", "house", 20, 20, true},
    };
    for (const auto& c : cases) {
        const AmountChangeItem& item = at(c.date);
        EXPECT_EQ(item.transactionType(), c.type) << c.date;
        EXPECT_EQ(item.balancePrimaryKey(), c.first) << c.date;
        EXPECT_EQ(item.secondBalancePrimaryKey(), c.second) << c.date;
        EXPECT_DOUBLE_EQ(item.sum(), c.sum) << c.date;
        EXPECT_DOUBLE_EQ(item.secondSum(), c.secondSum) << c.date;
        EXPECT_EQ(item.isBalanceChange(), c.balanceChange) << c.date;
    }
}

// The item in hand when the flag is set still counts: setting it at once shows one date, and
// setting it when two have been seen shows 50 and 100 but not 200.
TEST_F(AmountChangeItemLogicTest, StopEndsTheStreamAfterTheCallThatSetsIt) {
    std::vector<double> seen;
    logic->enumerateAmountChangeItemFromDate(
        std::nullopt, std::nullopt, {"cash"},
        [&seen](const std::shared_ptr<AmountChangeItem>& item, bool* stop) {
            seen.push_back(item->date());
            *stop = true;
        });
    EXPECT_EQ(seen, std::vector<double>{50});

    // Stopping after the second item; the statement is finished either way, so a second
    // stream reads from the start.
    seen.clear();
    logic->enumerateAmountChangeItemFromDate(
        std::nullopt, std::nullopt, {"cash"},
        [&seen](const std::shared_ptr<AmountChangeItem>& item, bool* stop) {
            seen.push_back(item->date());
            *stop = seen.size() == 2;
        });
    EXPECT_EQ(seen, (std::vector<double>{50, 100}));
    EXPECT_EQ(datesOf(items({"cash"})), (std::vector<double>{50, 100, 200, 400}));
}

TEST_F(AmountChangeItemLogicTest, StatementsUseNumberedParametersAndKnownColumnsOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        size_t valuesBefore;
        std::string expression;
    };
    // The numbers continue from the values already in the list: with two in place the first key
    // becomes ?3, with none the keys become ?1 and ?2. Both halves of the condition name the same
    // numbers, so each key is bound once.
    const std::vector<Case> cases = {
        {"none", {}, 2, ""},
        {"one key, one number twice",
         {"a"},
         2,
         "(balancePrimaryKey == ?3 OR secondBalancePrimaryKey == ?3)"},
        {"several keys",
         {"a", "b"},
         0,
         "(balancePrimaryKey IN (?1, ?2) OR secondBalancePrimaryKey IN (?1, ?2))"},
    };
    for (const auto& c : cases) {
        std::vector<fnd::Value> values(c.valuesBefore, fnd::Value(int64_t{0}));
        EXPECT_EQ(AmountChangeItemLogic::filterExpressionForBalancePrimaryKeys(c.keys, values),
                  c.expression)
            << c.name;
        EXPECT_EQ(values.size(), c.valuesBefore + c.keys.size()) << c.name;
    }

    // A column that is not one of the stream's is refused, not written into the statement.
    EXPECT_FALSE(logic->prepareSelectStatementForColumns({"date", "sum; DROP TABLE x"},
                                                         std::nullopt, std::nullopt, {"cash"}));
    // Without keys the result is no statement at all, rather than one without an account
    // condition.
    EXPECT_FALSE(logic->prepareSelectStatementForColumns(AmountChangeItemLogic::columnNames(),
                                                         std::nullopt, std::nullopt, {}));
    StatementPtr statement = logic->prepareSelectStatementForColumns(
        AmountChangeItemLogic::columnNames(), std::nullopt, std::nullopt, {"loan"});
    ASSERT_TRUE(statement);
    provider->sqlite_finalize(statement);
}

}  // namespace
}  // namespace orv
