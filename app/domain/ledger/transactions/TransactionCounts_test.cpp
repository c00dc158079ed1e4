/*
 * Runs the counting, lookup, total and date-range queries of the transaction logic against a small
 * hand-filled database and compares the answers with figures worked out from the seeded rows.
 * Tests seed the accounts, categories, split lines and CSV records they need through the fixture's
 * helpers, then query through the shared `transactions` object. Plain string keys tie the records
 * together: a split line names its transaction and category, and an imported transaction names its
 * CSV record through `importId`. Rows that must be left out, such as planned or out-of-period
 * ones, sit beside those that count, so a lost filter changes the expected number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

// Rows written straight into the tables, so that each query is checked against the stored
// columns it reads.
class TransactionCountsTest : public testing::RegistrationTest {
protected:
    // The defaults describe a live registered expense of 10 on account `cash`, owned by `u`, so a
    // test spells out just the fields it cares about. The tests fill this struct with designated
    // initializers, which C++20 requires in declaration order; moving a field breaks those calls.
    struct Row {
        std::string key;
        double sum = 10;
        // Seconds, on the same scale as the number passed to `fnd::Date` in the queries.
        double date = 5000;
        int type = Transaction::kExpense;
        std::string cashFlow = "cash";
        // Key of the other account of a transfer. The per-account count and the date range look at
        // this side as well as at `cashFlow`.
        std::string second = "";
        std::string assets = "";
        std::string liabilities = "";
        // The tests write 1 for planned rows and 2 for automatic ones; imported rows carry 3
        // together with `importType` 2.
        int classType = Transaction::kClassRegistered;
        int deleted = 0;
        std::string checkNumber = "";
        std::string userId = "u";
        // Holds the `primaryKey` of a `csv` row, which is how a payee lookup gets from the payee
        // to the transaction.
        std::string importId = "";
        int importType = 0;
        double secondSum = 0;
        // With 1, a purchase also raises the amount of the asset account; with 0, a sale moves the
        // cash side alone.
        int balanceChange = 0;
    };

    // A failed ASSERT returns from this helper, not from the calling test, so the test goes on
    // with the row absent and later expectations fail too.
    void insert(const Row& r) {
        // Values are bound by position, so the column list, the placeholders and the value list
        // below must change together and stay in the same order.
        const std::string sql =
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
            "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
            "`liabilitiesPrimaryKey`, `transactionClassType`, `isDeleted`, `checkNumber`, "
            "`userId`, `importId`, `importType`, `secondSum`, `isBalanceChange`) VALUES (?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        ASSERT_EQ(provider->executeSQL(
                      sql, {fnd::Value(r.key), fnd::Value(r.sum), fnd::Value(r.date),
                            fnd::Value(int64_t(r.type)), fnd::Value(r.cashFlow),
                            fnd::Value(r.second), fnd::Value(r.assets), fnd::Value(r.liabilities),
                            fnd::Value(int64_t(r.classType)), fnd::Value(int64_t(r.deleted)),
                            fnd::Value(r.checkNumber), fnd::Value(r.userId), fnd::Value(r.importId),
                            fnd::Value(int64_t(r.importType)), fnd::Value(r.secondSum),
                            fnd::Value(int64_t(r.balanceChange))}),
                  SQLITE_DONE);
    }
    // Ties part of a transaction to a category. Nothing here compares the line sums with the
    // transaction's own sum, so a test may let them differ to show which of the two a query adds
    // up.
    void line(const std::string& transaction, const std::string& category, double sum) {
        // Static, so the number keeps rising across calls and tests in one process and two lines
        // never share a primary key.
        static int next = 0;
        ASSERT_EQ(
            provider->executeSQL("INSERT INTO `splitTransaction` (`primaryKey`, "
                                 "`transactionsPrimaryKey`, `categoryPrimaryKey`, `sum`) "
                                 "VALUES (?, ?, ?, ?)",
                                 {fnd::Value("line" + std::to_string(++next)),
                                  fnd::Value(transaction), fnd::Value(category), fnd::Value(sum)}),
            SQLITE_DONE);
    }
    // The key doubles as the name. Rows with `flowType` 1 and 2 fall on opposite sides of the flag
    // taken by the payee category list.
    void category(const std::string& key, int flowType) {
        ASSERT_EQ(
            provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                 "VALUES (?, ?, ?)",
                                 {fnd::Value(key), fnd::Value(key), fnd::Value(int64_t(flowType))}),
            SQLITE_DONE);
    }
    void csv(const std::string& key, const std::string& payee) {
        ASSERT_EQ(provider->executeSQL("INSERT INTO `csv` (`primaryKey`, `payee`) VALUES (?, ?)",
                                       {fnd::Value(key), fnd::Value(payee)}),
                  SQLITE_DONE);
    }
    // Goes through the category logic instead of the table, so the row has to be inserted first.
    std::shared_ptr<Categories> categoryNamed(const std::string& key) {
        return provider->getLogic<CategoryLogic>()->getCategory(key);
    }
    // Turns a missing category into the text "none", so a failed lookup shows up as a readable
    // mismatch and not as a null dereference.
    static std::string keyOf(const std::shared_ptr<Categories>& category) {
        return category ? category->primaryKey() : "none";
    }
};

TEST_F(TransactionCountsTest, CountsAndLookupsReadTheirRows) {
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    auto card = addAccount("card", Balance::kCreditCard, 0);
    category("food", 2);
    category("fuel", 2);
    category("salary", 1);
    category("gone", 2);
    // Leaves `gone` as a key that split lines can still name although the table has no such
    // category.
    ASSERT_EQ(exec("DELETE FROM `category` WHERE `primaryKey` = 'gone'"), SQLITE_DONE);
    csv("c1", "shop");
    csv("c2", "other");
    insert({.key = "r1", .date = 1000});
    // The one row on the card, and the one with a check number, so it must not enter the counts
    // for `cash`.
    insert({.key = "r2", .date = 9000, .cashFlow = "card", .checkNumber = "77", .userId = ""});
    insert({.key = "del", .deleted = 1, .userId = ""});
    insert({.key = "open", .type = Transaction::kOpeningBalance});
    insert({.key = "imp1", .date = 3000, .classType = 3, .importId = "c1", .importType = 2});
    insert({.key = "imp2", .date = 4000, .classType = 3, .importId = "c2", .importType = 2});
    insert({.key = "imp3", .date = 2000, .classType = 3, .importId = "c1", .importType = 2});
    // Touches `cash` through the destination side alone, because its source is `x`.
    insert({.key = "tr", .type = Transaction::kTransfer, .cashFlow = "x", .second = "cash"});
    insert({.key = "plan", .classType = 1});
    insert({.key = "auto", .classType = 2});
    // imp1 carries both a missing and an existing category, so a lookup must cope with the two in
    // a single transaction.
    line("imp1", "gone", 10);
    line("imp1", "food", 10);
    line("imp2", "fuel", 10);
    line("imp3", "salary", 10);
    line("imp3", "fuel", 10);

    // The lambdas run later, in the loop, and are paired with `expected` by index. A new entry
    // needs its number at the same position, otherwise the loop compares the wrong pair or reads
    // past the end.
    const std::vector<std::pair<const char*, std::function<int64_t()>>> counts = {
        {"live non-system", [&] { return transactions->getTransactionsCount(); }},
        {"registered, no dates",
         [&] { return transactions->getStatisticRegisteredTransactionsCount({}, {}); }},
        {"registered, one date only",
         [&] {
             // A lone start date does not filter: applied, it would drop r1 at 1000 and give 4,
             // not 5.
             return transactions->getStatisticRegisteredTransactionsCount(fnd::Date(2000), {});
         }},
        {"registered, both dates",
         [&] {
             // Of the registered rows just r1, dated 1000, lies between 500 and 1500.
             return transactions->getStatisticRegisteredTransactionsCount(fnd::Date(500),
                                                                          fnd::Date(1500));
         }},
        {"imported in period",
         [&] {
             // imp1 at 3000 and imp2 at 4000 count, which makes the end date inclusive; imp3 at
             // 2000 is too early.
             return transactions->getStatisticImportedTransactionsCount(fnd::Date(2500),
                                                                        fnd::Date(4000));
         }},
        {"automatic", [&] { return transactions->getStatisticAutomaticTransactionsCount(); }},
        {"planned", [&] { return transactions->getStatisticPlannedTransactionsCount(); }},
        {"of cash, destination side included",
         [&] { return transactions->transactionsCountForBalance(cash); }},
        {"imported of cash",
         [&] {
             // imp3 at 2000 and imp1 at 3000 fit; imp2 at 4000 is past the end.
             return transactions->transactionsImportedCountForBalance(cash, fnd::Date(0),
                                                                      fnd::Date(3500));
         }},
        {"csv with food", [&] { return transactions->csvTransactionsCountByCategory("food"); }},
        {"csv with fuel", [&] { return transactions->csvTransactionsCountByCategory("fuel"); }},
    };
    // The first 8 is the ten rows less `del` and `open`. The 5 matches the rows stored with the
    // registered class: r1, r2, del, open and tr. The 7 for `cash` is r1, the three imports, tr,
    // plan and auto.
    const std::vector<int64_t> expected = {8, 5, 5, 1, 2, 1, 1, 7, 2, 1, 2};
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i].second(), expected[i]) << counts[i].first;
    }

    // Number, sum and account are passed together; the same number with a sum of 11 finds nothing
    // below.
    auto byCheck = transactions->getTransactionByCheckNumber("77", 10, card);
    ASSERT_TRUE(byCheck);
    EXPECT_EQ(byCheck->primaryKey(), "r2");
    EXPECT_FALSE(transactions->getTransactionByCheckNumber("77", 11, card));
    // 2000 is the date of imp3, the earliest of the three imported rows on `cash`.
    EXPECT_EQ(transactions->getLastDateDCTransactionForCashFlow(cash),
              std::optional<fnd::Date>(fnd::Date(2000)));
    // The card has a transaction, r2, but no imported one, so there is no date to return.
    EXPECT_FALSE(transactions->getLastDateDCTransactionForCashFlow(card));

    // The newest CSV line of the two categories the logic knows: imp2 (fuel) is newest.
    EXPECT_EQ(keyOf(transactions->getLastCategoryByCsvTransactions("food", "fuel")), "fuel");
    // A key the category logic lacks is passed over for the next row.
    EXPECT_EQ(keyOf(transactions->getLastCategoryByCsvTransactions("gone", "salary")), "salary");
    // The payee is compared in lower case; only the newest row counts.
    EXPECT_EQ(keyOf(transactions->getLastCategoryByCsvTransactionsForPayee("SHOP", "food", "fuel")),
              "food");
    // The newest row for this payee is imp1, and its matching line names `gone`, which the
    // category logic cannot supply. The older imp3 is not tried, unlike in the lookup without a
    // payee.
    EXPECT_EQ(keyOf(transactions->getLastCategoryByCsvTransactionsForPayee("shop", "gone", "x")),
              "none");

    auto names = [](const std::vector<std::shared_ptr<Categories>>& list) {
        std::string text;
        for (const auto& c : list) {
            text += c->primaryKey() + " ";
        }
        return text;
    };
    // The payee `shop` leads to imp1 and imp3, whose lines name gone, food, salary and fuel. With
    // false, `salary` is left out for its flow type, and `gone` for having no category.
    EXPECT_EQ(
        names(transactions->getCategoryArrayByCsvTransactionPayee("Shop", std::nullopt, false)),
        "food fuel ");
    EXPECT_EQ(
        names(transactions->getCategoryArrayByCsvTransactionPayee("shop", std::nullopt, true)),
        "salary ");
    // A key with a quote is bound, never part of the statement.
    const std::vector<std::shared_ptr<Categories>> only = {categoryNamed("fuel"),
                                                           Categories::create()};
    only[1]->setPrimaryKey("x') OR 1=1 --");
    EXPECT_EQ(names(transactions->getCategoryArrayByCsvTransactionPayee("shop", only, false)),
              "fuel ");
    // An empty payee gives an empty list.
    EXPECT_TRUE(
        transactions->getCategoryArrayByCsvTransactionPayee("", std::nullopt, false).empty());
}

TEST_F(TransactionCountsTest, OwnerGoesToRowsAndCachedRecordsWithoutJournal) {
    addAccount("cash", Balance::kCashFlow, 0);
    insert({.key = "a", .userId = ""});
    insert({.key = "b", .userId = "other"});
    // Loaded before the owner is set, so the test holds a record that still has the empty owner
    // and can see whether the update reaches it.
    auto cached = transactions->getTransaction("a");
    ASSERT_TRUE(cached);
    // Baseline for the journal: setting the owner must add no `sync` rows, and the count is
    // compared before `editObject` runs.
    const int64_t entries = count("SELECT count(*) FROM `sync`");
    EXPECT_TRUE(transactions->hasUnownedTransactions());
    ASSERT_TRUE(transactions->setOwnerToUnownedTransactions("me").ok());
    EXPECT_FALSE(transactions->hasUnownedTransactions());
    EXPECT_EQ(cached->userId(), "me");
    // Only the empty owner is replaced; b keeps the one it had.
    EXPECT_EQ(count("SELECT count(*) FROM `transactions` WHERE `userId` = 'other'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM `sync`"), entries);
    // The cached record's next save keeps the owner.
    ASSERT_TRUE(transactions->editObject(cached).ok());
    // Had the cached record kept its empty owner, the save would have written that back and this
    // count would be 0.
    EXPECT_EQ(count("SELECT count(*) FROM `transactions` WHERE `userId` = 'me'"), 1);
}

TEST_F(TransactionCountsTest, TotalsCountEachSideOnlyWhenSomethingCounted) {
    category("food", 2);
    // Builds an in-memory transaction, optionally with one `food` line for the full sum, since the
    // category decides whether asset and liability types count.
    auto of = [&](int type, double sum, bool withCategory) {
        auto t = transaction(type, sum);
        if (withCategory) {
            t->addCategories(categoryNamed("food"))->setSum(sum);
        }
        return t;
    };
    struct Case {
        const char* name;
        TransactionLogic::TransactionList list;
        std::map<int64_t, double> expected;
    };
    // A side without a counted transaction has no key in the map, rather than a zero. The
    // uncategorised payment of 5 therefore leaves no expense entry, while a plain expense or
    // income counts without a category: 5 + 2 + 1 = 8.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"uncategorised asset payment and an income",
         {of(Transaction::kAssetIn, 5, false), of(Transaction::kIncome, 7, false)},
         {{TransactionLogic::kTotalIncome, 7}}},
        {"categorised asset payment and repayment are expenses",
         {of(Transaction::kAssetIn, 5, true), of(Transaction::kLiabilityPayment, 2, true),
          of(Transaction::kExpense, 1, false)},
         {{TransactionLogic::kTotalExpense, 8}}},
        {"categorised sale and debt increase are incomes; transfers and system types are not",
         {of(Transaction::kAssetOut, 3, true), of(Transaction::kLiabilityGrows, 4, true),
          of(Transaction::kLiabilityGrows, 9, false), of(Transaction::kTransfer, 50, false),
          of(Transaction::kOpeningBalance, 60, false)},
         {{TransactionLogic::kTotalIncome, 7}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransactionLogic::calculateTotalForTransactions(c.list), c.expected) << c.name;
    }
}

TEST_F(TransactionCountsTest, DateRangeOfAccountsTakesEveryRowTouchingThem) {
    addAccount("cash", Balance::kCashFlow, 0);
    addAccount("home", Balance::kOtherAsset, 0);
    insert({.key = "a", .date = 3000});
    insert({.key = "planned", .date = 9000, .classType = 1});
    // Earliest row on `cash`. It sets the expected start of 1000, so deleted rows widen the range,
    // as planned ones may.
    insert({.key = "deleted", .date = 1000, .deleted = 1});
    insert({.key = "in",
            .date = 12000,
            .type = Transaction::kTransfer,
            .cashFlow = "x",
            .second = "cash"});
    insert({.key = "asset",
            .date = 500,
            .type = Transaction::kAssetIn,
            .cashFlow = "y",
            .assets = "home"});
    // Earliest of all, but on neither requested account; it would pull the start down to 100 if
    // the account filter were lost.
    insert({.key = "other", .date = 100, .cashFlow = "y"});
    auto cash = balances->sharedAccount("cash");
    auto home = balances->sharedAccount("home");

    auto range = transactions->fetchAllTransactionsDateRangeForBalances({cash});
    ASSERT_TRUE(range);
    // Built by the same factory as a range, so an adjustment it makes to its bounds applies to the
    // expected values too.
    const auto expected = BDateRange::dateRangeWithStartDate(fnd::Date(1000), fnd::Date(12000));
    EXPECT_EQ(range->startDate(), expected->startDate());
    EXPECT_EQ(range->endDate(), expected->endDate());
    // Adding `home` brings in the asset payment at 500, which is linked to it through
    // `assetsPrimaryKey` while its cash side is `y`.
    range = transactions->fetchAllTransactionsDateRangeForBalances({cash, home});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->startDate(),
              BDateRange::dateRangeWithStartDate(fnd::Date(500), {})->startDate());
    EXPECT_FALSE(transactions->fetchAllTransactionsDateRangeForBalances({}));
    // Only the two known column expressions are accepted.
    EXPECT_FALSE(transactions->statementForFetchAllTransactionsColumns("*", {cash}));
    EXPECT_FALSE(transactions->statementForFetchAllTransactionsColumns(
        "MIN(date) FROM transactions; --", {cash}));
}

TEST_F(TransactionCountsTest, AmountChangeOfAccountsFollowsEachTypeAndConvertsCurrency) {
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`) VALUES ('USD', "
                   "'Dollar', '$', 2)"),
              SQLITE_DONE);
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    auto card = addAccount("card", Balance::kCreditCard, 0);
    auto home = addAccount("home", Balance::kOtherAsset, 0);
    // The period starts ten days before now. Counted rows lie 100 seconds after that start, and
    // `before` lies 10 seconds ahead of it.
    const double from = fnd::Date::now().timeIntervalSince1970() - 86400 * 10;
    const double in = from + 100;
    insert({.key = "openCash", .sum = 100, .date = in, .type = 7});
    insert({.key = "openCard", .sum = 40, .date = in, .type = 7, .cashFlow = "card"});
    insert({.key = "spend", .sum = 15, .date = in, .type = 0});
    insert({.key = "before", .sum = 1000, .date = from - 10, .type = 1});
    // Deleted rows are skipped here except for opening balances, which is why the next row still
    // adds its 3. The sums of 1000 make a wrongly counted row obvious.
    insert({.key = "deleted", .sum = 1000, .date = in, .type = 1, .deleted = 1});
    insert({.key = "deletedOpen", .sum = 3, .date = in, .type = 7, .deleted = 1});
    insert({.key = "planned", .sum = 1000, .date = in, .type = 1, .classType = 1});
    insert({.key = "sale",
            .sum = 30,
            .date = in,
            .type = Transaction::kAssetOut,
            .assets = "home",
            .secondSum = 0,
            .balanceChange = 0});
    insert({.key = "buy",
            .sum = 20,
            .date = in,
            .type = Transaction::kAssetIn,
            .assets = "home",
            .balanceChange = 1});
    // Takes 25 from `cash` and gives 25 to `card`, so it cancels out when both accounts are asked
    // for: 73 - 15 + 20 = 78.
    insert({.key = "pay",
            .sum = 25,
            .date = in,
            .type = Transaction::kTransfer,
            .second = "card",
            .secondSum = 25});

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Balance>> accounts;
        double expected;
    };
    // cash: +100 +3 (deleted opening counts) -15 +30 (sale without the flag: source only) -20
    // -25; card: -40 (opening lowers a card) +25; home: +20 (the flagged purchase).
    const std::vector<Case> cases = {
        {"cash", {cash}, 73},  {"card", {card}, -15},
        {"asset", {home}, 20}, {"all", {cash, card, home}, 78},
        {"none", {}, 0},
    };
    auto euro = cash->currency();
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(transactions->calculateAmountFromDate(fnd::Date(from), c.accounts, euro),
                         c.expected)
            << c.name;
    }
    auto dollar = provider->getLogic<CurrencyLogic>()->getCurrency("USD");
    ASSERT_TRUE(dollar);
    // The expected value uses the currency's own conversion of the total 73, so the test does not
    // fix the direction in which the rate applies.
    EXPECT_DOUBLE_EQ(transactions->calculateAmountFromDate(fnd::Date(from), {cash}, dollar),
                     dollar->convertSum(73, *euro));
}

TEST_F(TransactionCountsTest, AmountOfCategoriesSumsRegisteredLinesByAccountCurrency) {
    addAccount("cash", Balance::kCashFlow, 0);
    addAccount("hidden", Balance::kCashFlow, 0);
    addAccount("closed", Balance::kCashFlow, 0);
    addAccount("odd", Balance::kCashFlow, 0);
    // Deleted and hidden together still counts, while `closed` below is deleted without being
    // hidden and is left out.
    ASSERT_EQ(exec("UPDATE `balance` SET `isDeleted` = 1, `isHidden` = 1 WHERE primaryKey = "
                   "'hidden'"),
              SQLITE_DONE);
    ASSERT_EQ(exec("UPDATE `balance` SET `isDeleted` = 1 WHERE primaryKey = 'closed'"),
              SQLITE_DONE);
    ASSERT_EQ(exec("UPDATE `balance` SET `currencyKey` = 'XXX' WHERE primaryKey = 'odd'"),
              SQLITE_DONE);
    category("food", 2);
    category("fuel", 2);
    insert({.key = "a", .date = 2000});
    // The row's own sum is the default 10 but its food line is 5, and the total takes the 5.
    insert({.key = "b", .date = 3000, .cashFlow = "hidden"});
    insert({.key = "c", .date = 3000, .cashFlow = "closed"});
    insert({.key = "p", .date = 3000, .classType = 1});
    insert({.key = "late", .date = 9000});
    insert({.key = "o", .date = 2500, .cashFlow = "odd"});
    line("a", "food", 10);
    line("a", "fuel", 4);
    line("b", "food", 5);
    line("c", "food", 100);
    line("p", "food", 100);
    line("late", "food", 100);
    line("o", "food", 1);
    auto euro = balances->sharedAccount("cash")->currency();
    std::optional<fnd::Date> latest;
    fnd::Error error;
    const double amount = transactions->calculateAmountFromDate(
        fnd::Date(1000), fnd::Date(5000), {categoryNamed("food")}, euro, &latest, &error);
    // 10 + 5 (the hidden account counts) + 1 (an unknown currency counts unconverted).
    EXPECT_DOUBLE_EQ(amount, 16);
    // The date of b, the newest counted line; `late` at 9000 lies past the end of the period.
    EXPECT_EQ(latest, std::optional<fnd::Date>(fnd::Date(3000)));
    EXPECT_EQ(error.code, 0);
    // Adds the fuel line of 4 from transaction a to the 16. The latest date is optional, so null
    // is accepted, and the error argument can be omitted.
    EXPECT_DOUBLE_EQ(transactions->calculateAmountFromDate(
                         fnd::Date(1000), fnd::Date(5000),
                         {categoryNamed("food"), categoryNamed("fuel")}, euro, nullptr),
                     20);
}

TEST_F(TransactionCountsTest, PlannedTransactionsOfCategoriesUpToTheEndOfTheDay) {
    addAccount("cash", Balance::kCashFlow, 0);
    category("food", 2);
    // Anchored to a start of day, so the offsets below place rows just inside or just outside that
    // same day.
    const double day = OVDateBounds::startOfDay(fnd::Date(86400 * 100)).timeIntervalSince1970();
    insert({.key = "p1", .date = day + 3600, .classType = 1});
    // The last second of the day, later than the requested day + 7200, so it is found only if the
    // limit is stretched to the end of the day. Its class 2 shows that automatic rows are returned
    // along with planned ones.
    insert({.key = "p2", .date = day + 86399, .classType = 2});
    insert({.key = "p3", .date = day + 86400 + 10, .classType = 1});
    // This row and the deleted one lie within the time limit, so only their class and deleted flag
    // keep them out.
    insert({.key = "r", .date = day, .classType = 0});
    insert({.key = "d", .date = day, .classType = 1, .deleted = 1});
    for (const char* key : {"p1", "p2", "p3", "r", "d"}) {
        line(key, "food", 1);
    }
    auto found = transactions->arrayPlannedTransactionsWithCategories({categoryNamed("food")},
                                                                      fnd::Date(day + 7200));
    // Collected into a set because the test does not fix the order of the result.
    std::set<std::string> keys;
    for (const auto& t : found) {
        keys.insert(t->primaryKey());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"p1", "p2"}));
}

}  // namespace
}  // namespace orv
