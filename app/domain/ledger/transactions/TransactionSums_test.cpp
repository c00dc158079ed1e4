/*
 * Checks what a transaction does to account balances, what list totals include, which rows the day
 * lists return, and how paying a planned transaction rewrites it. Amount rules are tested on
 * objects built in memory; the day lists, the running balance and the plan cases go through a
 * database filled by raw SQL or by the logic classes. Where possible the result is compared with a
 * second, independent count. The plan tests extend the common fixture with two stored plans, and
 * the last test checks locking from a second thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

// Shared setup and builders. The two logic objects come from one provider, so they work on the
// same database that exec writes to.
class TransactionSumsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // The base setup comes first, since the provider is used on the next line.
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        accounts = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(transactions && accounts);
    }

    // Builds an account in memory without storing it. That is enough for the change rules, which
    // read its key, balance type and currency.
    static std::shared_ptr<Balance> account(const std::string& key, int32_t balanceType) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setBalanceType(balanceType);
        return made;
    }
    // Defaults of zero and empty let a case name just the fields it is about. Designated
    // initializers must follow the order of declaration, so moving a field here breaks the cases
    // that use it.
    struct Row {
        int32_t type = 0;
        double sum = 0, secondSum = 0, principal = 0, extraPayment = 0;
        std::string cashFlow, secondCashFlow, assets, liabilities;
        bool balanceChange = false;
    };
    // The transaction exists in memory only and has no currency set, so amounts in the table of
    // cases are expected back unconverted.
    static std::shared_ptr<Transaction> transaction(const Row& row) {
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(row.type);
        t->setSum(row.sum);
        t->setSecondSum(row.secondSum);
        t->setPrincipal(row.principal);
        t->setExtraPayment(row.extraPayment);
        t->setCashFlowPrimaryKey(row.cashFlow);
        t->setSecondCashFlowPrimaryKey(row.secondCashFlow);
        t->setAssetsPrimaryKey(row.assets);
        t->setLiabilitiesPrimaryKey(row.liabilities);
        t->setIsBalanceChange(row.balanceChange);
        return t;
    }
    // A stored row of the class dated `date` (seconds); answers its key.
    std::string stored(int32_t type, int32_t classType, int64_t date, bool deleted = false) {
        // Keys run R1, R2 and so on in the order of insertion. The failure check below is an
        // EXPECT because a gtest ASSERT returns without a value and does not compile in a function
        // that returns a string.
        const std::string key = "R" + std::to_string(++rows);
        EXPECT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, "
                       "`transactionClassType`, `date`, `isDeleted`, `sum`) VALUES ('" +
                       key + "', " + std::to_string(type) + ", " + std::to_string(classType) +
                       ", " + std::to_string(date) + ", " + (deleted ? "1" : "0") + ", 1)"),
                  SQLITE_DONE);
        return key;
    }

    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<BalanceLogic> accounts;
    int rows = 0;
};

// One table covers the four roles a transaction can give an account, for each balance type, with a
// mirror case of 0 where the flag, kind or account does not match.
TEST_F(TransactionSumsTest, EachRoleMovesItsAccountBySignedAmount) {
    struct Case {
        const char* what;
        int32_t balanceType;
        Row row;
        double expected;
    };
    // The account under test has this key; any other key in a row stands for the opposite side,
    // whose change must not leak into the result.
    const std::string a = "ACCOUNT";
    // The two sums of a transfer differ on purpose, 100 against 90 or 30 against 25, so that using
    // the wrong one shows. Likewise a payment has sum 105 but principal 80 and extra payment 20:
    // the debt falls by 100 while cash falls by 105.
    const std::vector<Case> cases = {
        {"expense from cash", Balance::kCashFlow, {.type = 0, .sum = 50, .cashFlow = a}, -50},
        {"expense from a card", Balance::kCreditCard, {.type = 0, .sum = 50, .cashFlow = a}, 50},
        {"income to cash", Balance::kCashFlow, {.type = 1, .sum = 7, .cashFlow = a}, 7},
        {"income to a card", Balance::kCreditCard, {.type = 1, .sum = 7, .cashFlow = a}, -7},
        {"transfer out of cash",
         Balance::kCashFlow,
         {.type = 2, .sum = 100, .secondSum = 90, .cashFlow = a, .secondCashFlow = "CARD"},
         -100},
        {"transfer into a card",
         Balance::kCreditCard,
         {.type = 2, .sum = 100, .secondSum = 90, .cashFlow = "CASH", .secondCashFlow = a},
         -90},
        {"transfer into cash",
         Balance::kCashFlow,
         {.type = 2, .sum = 100, .secondSum = 90, .cashFlow = "CASH", .secondCashFlow = a},
         90},
        {"transfer out of a liability",
         Balance::kOtherLiability,
         {.type = 2, .sum = 30, .secondSum = 25, .cashFlow = a, .secondCashFlow = "CASH"},
         30},
        {"transfer into a liability",
         Balance::kOtherLiability,
         {.type = 2, .sum = 30, .secondSum = 25, .cashFlow = "CASH", .secondCashFlow = a},
         -25},
        {"transfer out of an asset",
         Balance::kOtherAsset,
         {.type = 2, .sum = 30, .secondSum = 25, .cashFlow = a, .secondCashFlow = "CASH"},
         -30},
        {"transfer into an asset",
         Balance::kOtherAsset,
         {.type = 2, .sum = 30, .secondSum = 25, .cashFlow = "CASH", .secondCashFlow = a},
         25},
        {"transfer within one account both ways",
         Balance::kCashFlow,
         {.type = 2, .sum = 30, .secondSum = 25, .cashFlow = a, .secondCashFlow = a},
         -5},
        {"loan payment whatever its sum",
         Balance::kOtherLiability,
         {.type = 6,
          .sum = 105,
          .principal = 80,
          .extraPayment = 20,
          .cashFlow = "CASH",
          .liabilities = a},
         -100},
        {"card payment as a liability",
         Balance::kCreditCard,
         {.type = 6,
          .sum = 105,
          .principal = 80,
          .extraPayment = 20,
          .cashFlow = "CASH",
          .liabilities = a},
         -100},
        {"loan payment from cash",
         Balance::kCashFlow,
         {.type = 6,
          .sum = 105,
          .principal = 80,
          .extraPayment = 20,
          .cashFlow = a,
          .liabilities = "LOAN"},
         -105},
        {"borrowing with a balance change",
         Balance::kOtherLiability,
         {.type = 5, .sum = 500, .cashFlow = "CASH", .liabilities = a, .balanceChange = true},
         500},
        {"borrowing without one",
         Balance::kOtherLiability,
         {.type = 5, .sum = 500, .cashFlow = "CASH", .liabilities = a},
         0},
        {"asset bought with a balance change",
         Balance::kOtherAsset,
         {.type = 3, .sum = 400, .cashFlow = "CASH", .assets = a, .balanceChange = true},
         400},
        {"asset sold with a balance change",
         Balance::kOtherAsset,
         {.type = 4, .sum = 40, .cashFlow = "CASH", .assets = a, .balanceChange = true},
         -40},
        {"asset sold without one",
         Balance::kOtherAsset,
         {.type = 4, .sum = 40, .cashFlow = "CASH", .assets = a},
         0},
        {"sale proceeds to cash", Balance::kCashFlow, {.type = 4, .sum = 40, .cashFlow = a}, 40},
        {"opening of an asset", Balance::kOtherAsset, {.type = 7, .sum = 9, .cashFlow = a}, 9},
        {"adjustment of a liability",
         Balance::kOtherLiability,
         {.type = 8, .sum = -3, .cashFlow = a},
         -3},
        {"expense of an asset as source",
         Balance::kOtherAsset,
         {.type = 0, .sum = 9, .cashFlow = a},
         0},
        {"another account's expense",
         Balance::kCashFlow,
         {.type = 0, .sum = 9, .cashFlow = "X"},
         0},
        {"an unknown balance type", 9, {.type = 0, .sum = 9, .cashFlow = a}, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, as all cases share one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(
            transactions->transactionSumForBalance(account(a, c.balanceType), transaction(c.row)),
            c.expected);
    }
    // Missing arguments must give 0 and not crash.
    EXPECT_EQ(transactions->transactionSumForBalance(nullptr, transaction({.type = 1})), 0);
    EXPECT_EQ(transactions->transactionSumForBalance(account(a, 0), nullptr), 0);
}

// The register's running balance adds the change of each transaction: over every stored
// transaction it must come to the balance the account logic counts in SQL.
TEST_F(TransactionSumsTest, RunningChangesAddUpToTheCountedBalanceOfEveryKind) {
    // The accounts are not stored; the rows refer to them by key alone, and both ways of counting
    // get the same objects.
    const std::vector<std::shared_ptr<Balance>> kinds = {
        account("CASH", Balance::kCashFlow), account("CARD", Balance::kCreditCard),
        account("HOUSE", Balance::kOtherAsset), account("LOAN", Balance::kOtherLiability)};
    // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
    std::mt19937 random(20240502);
    // Gives 0 to n - 1; n must be positive, as it is the divisor.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // From 0.00 to 999.99 in whole cents, which the six decimals of std::to_string keep intact in
    // the SQL text.
    auto cents = [&]() { return pick(100000) / 100.0; };
    auto someAccount = [&]() -> std::string {
        // Two of the six outcomes give no account, so about a third of the roles stay empty. One
        // row may also name the same account in several roles.
        const int which = pick(6);
        return which < 4 ? kinds[static_cast<size_t>(which)]->primaryKey() : std::string();
    };
    std::vector<std::string> keys;
    // One database transaction around all 400 inserts spares a commit for each row.
    ASSERT_EQ(exec("BEGIN"), SQLITE_DONE);
    for (int i = 0; i < 400; ++i) {
        const int type = pick(9);
        // Drawn before the statement is built, because the balance-change flag depends on it.
        std::string assets = someAccount();
        // A sale that leaves the asset restarts its count; such sales are counted apart.
        const bool balanceChange = pick(2) == 1 || (type == 4 && assets == "HOUSE");
        // Four of six draws give a class that counts, 0 or 3; the other two must be ignored by
        // both counts. One row in ten is also marked deleted, further down.
        const int classType = std::vector<int>{0, 0, 0, 3, 1, 2}[static_cast<size_t>(pick(6))];
        const std::string key = "T" + std::to_string(i);
        const std::string sql =
            "INSERT INTO `transactions` (`primaryKey`, `transactionType`, `transactionClassType`, "
            "`isDeleted`, `date`, `sum`, `secondSum`, `principal`, `extraPayment`, "
            "`isBalanceChange`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`assetsPrimaryKey`, `liabilitiesPrimaryKey`) VALUES ('" +
            key + "', " + std::to_string(type) + ", " + std::to_string(classType) + ", " +
            (pick(10) == 0 ? "1" : "0") + ", " + std::to_string(1000 + i) + ", " +
            std::to_string(cents()) + ", " + std::to_string(cents()) + ", " +
            std::to_string(cents()) + ", " + std::to_string(cents()) + ", " +
            (balanceChange ? "1" : "0") + ", '" + someAccount() + "', '" + someAccount() + "', '" +
            assets + "', '" + someAccount() + "')";
        ASSERT_EQ(exec(sql), SQLITE_DONE);
        keys.push_back(key);
    }
    ASSERT_EQ(exec("COMMIT"), SQLITE_DONE);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind->primaryKey());
        double running = 0;
        for (const std::string& key : keys) {
            // Each row is read back through the logic, so the loading of the stored columns is
            // tested along with the arithmetic.
            auto t = transactions->getTransaction(key);
            ASSERT_TRUE(t);
            // transactionSumForBalance looks at neither the deleted mark nor the class, so the
            // caller has to leave these rows out before adding.
            if (t->isDeleted() || (t->transactionClassType() != Transaction::kClassRegistered &&
                                   t->transactionClassType() != Transaction::kClassImported)) {
                continue;
            }
            running += transactions->transactionSumForBalance(kind, t);
        }
        // A tolerance is needed because the two sides may add hundreds of doubles in a different
        // order and round differently.
        EXPECT_NEAR(running, accounts->getSumForObject(kind, false), 1e-6);
    }
}

TEST_F(TransactionSumsTest, ChangeOverABalanceTypeCountsLiveAccountsInTheDefaultCurrency) {
    // The euro is the default at rate 1 and the dollar has rate 2, so an amount in dollars is
    // halved on its way to the default currency.
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                   "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1), "
                   "('USD', 'Dollar', '$', 2, 0, 0)"),
              SQLITE_DONE);
    auto currencies = provider->getLogic<CurrencyLogic>();
    // The totals are converted into the provider's default currency, so it has to be set before
    // the first one is taken.
    provider->setDefaultCurrency(currencies->getDefaultCurrency());
    // Stores an account through the logic, because transactionSumForBalanceType finds its accounts
    // by balance type in storage and not through the caller.
    auto make = [&](const std::string& name, int32_t type, const std::string& currency,
                    bool deleted) {
        auto made = Balance::create();
        made->setName(name);
        made->setBalanceType(type);
        made->setCurrencyKey(currency);
        made->setIsDeleted(deleted);
        EXPECT_TRUE(accounts->addObject(made).ok());
        return made;
    };
    auto euros = make("Euros", Balance::kCashFlow, "EUR", false);
    auto dollars = make("Dollars", Balance::kCashFlow, "USD", false);
    auto card = make("Card", Balance::kCreditCard, "EUR", false);
    // A deleted account of the same type: an income of 50 on it must add nothing to the cash
    // total.
    auto closed = make("Closed", Balance::kCashFlow, "USD", true);

    struct Case {
        const char* what;
        Row row;
        int32_t balanceType;
        double expected;
    };
    // The exchange nets to -100 + 200 / 2 = 0, which holds only if each side is converted on its
    // own. The card payment is asked for twice: cash falls by 30, and so does the card's debt,
    // each seen under its own type.
    const std::vector<Case> cases = {
        {"an exchange between two cash accounts",
         {.type = 2,
          .sum = 100,
          .secondSum = 200,
          .cashFlow = euros->primaryKey(),
          .secondCashFlow = dollars->primaryKey()},
         Balance::kCashFlow,
         -100 + 200 / 2.0},
        {"a dollar expense",
         {.type = 0, .sum = 50, .cashFlow = dollars->primaryKey()},
         Balance::kCashFlow,
         -25},
        {"a deleted account's income",
         {.type = 1, .sum = 50, .cashFlow = closed->primaryKey()},
         Balance::kCashFlow,
         0},
        {"paying the card from cash, seen from cash",
         {.type = 2,
          .sum = 30,
          .secondSum = 30,
          .cashFlow = euros->primaryKey(),
          .secondCashFlow = card->primaryKey()},
         Balance::kCashFlow,
         -30},
        {"paying the card from cash, seen from cards",
         {.type = 2,
          .sum = 30,
          .secondSum = 30,
          .cashFlow = euros->primaryKey(),
          .secondCashFlow = card->primaryKey()},
         Balance::kCreditCard,
         -30},
        {"no account of the type",
         {.type = 0, .sum = 5, .cashFlow = euros->primaryKey()},
         Balance::kOtherAsset,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(
            transactions->transactionSumForBalanceType(c.balanceType, transaction(c.row)),
            c.expected);
    }
    // Without a transaction the total is 0 even though accounts of the type exist.
    EXPECT_EQ(transactions->transactionSumForBalanceType(Balance::kCashFlow, nullptr), 0);
}

TEST_F(TransactionSumsTest, ListSumsAndCountsTakeIncomesExpensesAndAssetKindsUnsigned) {
    TransactionLogic::TransactionList list;
    // One transaction of each kind, with sums 10 to 18. As every sum differs, a wrongly included
    // or missing kind changes the total.
    for (int32_t type = 0; type <= 8; ++type) {
        list.push_back(transaction({.type = type, .sum = 10.0 + type}));
    }
    // A null entry must be skipped by both the sum and the count.
    list.push_back(nullptr);
    // 0, 1, 3, 4, 5, 6: transfers, openings and adjustments are neither summed nor counted.
    EXPECT_DOUBLE_EQ(transactions->sumTransaction(list), 10 + 11 + 13 + 14 + 15 + 16);
    EXPECT_EQ(transactions->countTransaction(list), 6);
    // An income and an expense of equal size add up instead of cancelling.
    EXPECT_DOUBLE_EQ(transactions->sumTransaction({transaction({.type = 1, .sum = 10}),
                                                   transaction({.type = 0, .sum = 10})}),
                     20);
    // Empty lists give zero.
    EXPECT_EQ(transactions->sumTransaction({}), 0);
    EXPECT_EQ(transactions->countTransaction({}), 0);
}

// The day lists against a plain recount of the rows, around the day's bounds in a zone
// east of GMT.
TEST_F(TransactionSumsTest, DayListsMatchARecountAroundTheDaysBounds) {
    // With this offset the local day starts three hours before the GMT day. Bounds taken in GMT
    // would begin at today + 10800 and miss every row placed in the first minutes of the local
    // day.
    fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(3 * 3600));
    // 2 May 2024 12:00 local; the local day began at 1 May 21:00 GMT.
    const int64_t now = 1714640400;
    const int64_t today = 1714597200;
    // A fixed offset has no daylight saving changes, so the day is exactly 86400 seconds long.
    const int64_t tomorrow = today + 86400;
    // The clock stands still at noon, so the bounds cannot shift between building the expectation
    // and running the queries.
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(static_cast<double>(now)));
    fnd::Clock::install(clock);

    struct Stored {
        int32_t type, classType;
        int64_t date;
        bool deleted;
    };
    // Rows sit on both edges of the day: today - 1 and tomorrow are outside, today and tomorrow -
    // 1 are inside. Others fail by one condition each: kind, class or deleted mark. All dates
    // differ, which keeps the newest-first order unambiguous.
    const std::vector<Stored> table = {
        {0, 0, today - 1, false},      {1, 0, today, false},        {0, 3, today + 60, false},
        {2, 0, today + 120, false},    {7, 0, today + 180, false},  {8, 3, today + 240, false},
        {0, 1, today + 300, false},    {1, 2, today + 360, false},  {0, 5, today + 420, false},
        {0, 0, today + 480, true},     {1, 3, tomorrow - 1, false}, {0, 0, tomorrow, false},
        {1, 0, tomorrow + 999, false}, {3, 0, today + 540, false},  {6, 3, today + 600, false},
    };
    struct Expected {
        std::string key;
        int64_t date;
    };
    // The recount follows the list rules in plain code, so a mistake in the SQL conditions shows
    // as a difference in keys.
    std::vector<Expected> today_, paid;
    for (const Stored& s : table) {
        const std::string key = stored(s.type, s.classType, s.date, s.deleted);
        const bool counted = (s.classType == 0 || s.classType == 3) && !s.deleted;
        // Transfers and asset kinds belong to the day's list; openings (7) and adjustments (8) do
        // not.
        if (counted && s.type != 7 && s.type != 8 && s.date >= today && s.date < tomorrow) {
            today_.push_back({key, s.date});
        }
        // Only expenses and incomes, with no upper date, so the two rows dated tomorrow or later
        // are expected here but not in the day's list.
        if (counted && (s.type == 0 || s.type == 1) && s.date >= today) {
            paid.push_back({key, s.date});
        }
    }
    auto newestFirst = [](std::vector<Expected> list) {
        // std::sort does not keep the order of equal elements; this works because no two rows
        // share a date.
        std::sort(list.begin(), list.end(),
                  [](const Expected& a, const Expected& b) { return a.date > b.date; });
        std::vector<std::string> keys;
        for (const auto& e : list) {
            keys.push_back(e.key);
        }
        return keys;
    };
    const std::vector<std::string> expectedToday = newestFirst(today_);
    const std::vector<std::string> expectedPaid = newestFirst(paid);
    EXPECT_EQ(testing::keysOfList(transactions->todayTransactions()), expectedToday);
    // The limit of 100 is more than the rows that match, so the whole list comes back; the limit
    // of 2 below must keep the newest two.
    EXPECT_EQ(testing::keysOfList(transactions->lastPaidTransactions(100)), expectedPaid);
    EXPECT_EQ(testing::keysOfList(transactions->lastPaidTransactions(2)),
              std::vector<std::string>(expectedPaid.begin(), expectedPaid.begin() + 2));
    EXPECT_TRUE(transactions->lastPaidTransactions(0).empty());
    // The rows come through the shared cache.
    EXPECT_EQ(transactions->todayTransactions().front(),
              transactions->getTransaction(expectedToday.front()));

    // Clock and time zone are global, so they are put back for the tests that follow. The checks
    // above are EXPECTs, which carry on after a failure and still reach these lines.
    fnd::Clock::install(nullptr);
    fnd::TimeZone::resetDefaultTimeZone();
}

// Adds two stored plans that differ in class and sum, so a test can tell which master's values
// were loaded.
class PaidTransactionTest : public TransactionSumsTest {
protected:
    void SetUp() override {
        TransactionSumsTest::SetUp();
        // A monthly plan and an automatic one, stored.
        plan = storedPlan(Transaction::kClassPlanned, 70);
        automatic = storedPlan(Transaction::kClassAutomatic, 80);
    }
    // Stores the master through the logic, because paidTransaction reloads it by key. Its rule has
    // type 4, unlike the type 0 of a once-only payment, so a replaced rule is visible.
    std::shared_ptr<Transaction> storedPlan(int32_t classType, double sum) {
        auto master = Transaction::create();
        master->setTransactionClassType(classType);
        master->setSum(sum);
        master->setDescription("plan " + std::to_string(classType));
        master->setDate(fnd::Date(1'700'000'000));
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        master->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(master).ok());
        return master;
    }
    // The occurrence of the plan at `date` as the planner shows it.
    static std::shared_ptr<Transaction> occurrence(const Transaction& master, double date) {
        // Not stored, and built without sum or description; if those show up later, they came from
        // a reload. The key is derived from the master's key and the date, so two calls with the
        // same arguments give the same key.
        auto made = Transaction::create();
        made->setTransactionClassType(master.transactionClassType());
        made->setPrimaryKey(
            TransactionLogic::occurrencePrimaryKey(master.primaryKey(), fnd::Date(date)));
        made->setPlanPrimaryKey(master.primaryKey());
        made->setPlanDate(fnd::Date(date));
        made->setDate(fnd::Date(date));
        return made;
    }

    std::shared_ptr<Transaction> plan, automatic;
};

// Covers the branches where the paid transaction is not yet registered, first against another
// planned one and then against a registered one.
TEST_F(PaidTransactionTest, APlannedTransactionBecomesANewOccurrenceOrTheRowItStandsFor) {
    // Paying an occurrence: a new registered row of the plan, once only.
    auto old = occurrence(*plan, 1'702'592'000);
    auto paid = occurrence(*plan, 1'702'592'000);
    // With its own link removed, the plan key checked below can only come from `old`.
    paid->setPlanPrimaryKey(std::nullopt);
    // False, because the result is a new row and not the one `old` stands for.
    EXPECT_FALSE(transactions->paidTransaction(paid, *old));
    EXPECT_EQ(paid->planPrimaryKey(), plan->primaryKey());
    // Both started with the same occurrence key, so a difference proves that a new one was
    // generated.
    EXPECT_NE(paid->primaryKey(), old->primaryKey());
    EXPECT_EQ(paid->transactionClassType(), Transaction::kClassRegistered);
    ASSERT_TRUE(paid->periodicity());
    EXPECT_EQ(paid->periodicity()->periodicityType(), 0);
    EXPECT_EQ(paid->periodicity()->count(), 1);

    // Against a registered transaction: it becomes that row, read again.
    auto registered = Transaction::create();
    registered->setSum(12.5);
    registered->setDescription("paid");
    // It has to be stored, as the call below reads the row again by its key.
    ASSERT_TRUE(transactions->addObject(registered).ok());
    auto planned = occurrence(*plan, 1'702'592'000);
    EXPECT_TRUE(transactions->paidTransaction(planned, *registered));
    EXPECT_EQ(planned->primaryKey(), registered->primaryKey());
    // The occurrence had no description or sum of its own, so these values show that the stored
    // row was loaded.
    EXPECT_EQ(planned->description(), "paid");
    EXPECT_DOUBLE_EQ(planned->sum(), 12.5);
    EXPECT_EQ(planned->transactionClassType(), Transaction::kClassRegistered);
}

// Follows a registered transaction through the plan branches in turn: a planned target, an
// automatic plan, an ended plan, a running plan, and no plan at all.
TEST_F(PaidTransactionTest, ARegisteredOccurrenceTakesItsPlanOrLeavesIt) {
    const double march = 1'709'251'200;
    // Moved onto another planned occurrence: it stands for that occurrence, with the plan's
    // stored values.
    auto paid = Transaction::create();
    paid->setPlanPrimaryKey(plan->primaryKey());
    // A sum of 1 that must give way to the plan's stored 70.
    paid->setSum(1);
    auto target = occurrence(*plan, march);
    EXPECT_TRUE(transactions->paidTransaction(paid, *target));
    // Key, plan link and dates come from the occurrence, while sum and class come from the stored
    // plan.
    EXPECT_EQ(paid->primaryKey(), target->primaryKey());
    EXPECT_EQ(paid->planPrimaryKey(), plan->primaryKey());
    EXPECT_EQ(paid->date()->timeIntervalSince1970(), march);
    EXPECT_EQ(paid->planDate()->timeIntervalSince1970(), march);
    EXPECT_DOUBLE_EQ(paid->sum(), 70);
    EXPECT_EQ(paid->transactionClassType(), Transaction::kClassPlanned);

    // An automatic plan's payment compared with a registered transaction: a new planned
    // once-only transaction linked to the payment it was.
    auto payment = Transaction::create();
    payment->setPlanPrimaryKey(automatic->primaryKey());
    // Saved first, because the call replaces the key and the old one is expected as the new plan
    // link.
    const std::string paymentKey = payment->primaryKey();
    auto registered = Transaction::create();
    // Only the plan date is set here. A registered `old` passes on its plan date, so finding March
    // on the payment shows which date was used.
    registered->setPlanDate(fnd::Date(march));
    EXPECT_FALSE(transactions->paidTransaction(payment, *registered));
    EXPECT_EQ(payment->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_EQ(payment->planPrimaryKey(), paymentKey);
    EXPECT_NE(payment->primaryKey(), paymentKey);
    // Nor may it keep the master's key, which it carries for a moment during the reload; saving it
    // under that key would overwrite the plan.
    EXPECT_NE(payment->primaryKey(), automatic->primaryKey());
    EXPECT_EQ(payment->periodicity()->periodicityType(), 0);
    EXPECT_EQ(payment->date()->timeIntervalSince1970(), march);

    // A plan that ended before the new date likewise.
    plan->periodicity()->setEndDate(fnd::Date(march - 86400));
    ASSERT_TRUE(transactions->editObject(plan).ok());
    auto late = Transaction::create();
    late->setPlanPrimaryKey(plan->primaryKey());
    EXPECT_FALSE(transactions->paidTransaction(late, *registered));
    EXPECT_EQ(late->transactionClassType(), Transaction::kClassPlanned);

    // A running plan against a registered transaction: as the plan, its class decides.
    plan->periodicity()->setEndDate(std::nullopt);
    ASSERT_TRUE(transactions->editObject(plan).ok());
    auto running = Transaction::create();
    running->setPlanPrimaryKey(plan->primaryKey());
    EXPECT_FALSE(transactions->paidTransaction(running, *registered));
    // The link still names the plan; in the two cases before, it named the payment's former key.
    EXPECT_EQ(running->planPrimaryKey(), plan->primaryKey());

    // Without a plan link, only the classes are compared.
    auto plain = Transaction::create();
    // This path changes nothing in `plain`, so the same object can be used for the second
    // comparison, where registered against planned gives false.
    EXPECT_TRUE(transactions->paidTransaction(plain, *registered));
    EXPECT_FALSE(transactions->paidTransaction(plain, *occurrence(*plan, march)));
}

TEST_F(TransactionSumsTest, TheLatestPaidListIsReadWithoutTheListLock) {
    // Writers take the list lock inside their savepoints, after the connection lock; a reader
    // that ran its statement under the list lock could wait for them while they wait for it.
    // Read from another thread while this one holds the list lock: it must finish.
    // (No row is due, so nothing is filed into the lists, which does take the lock.)
    std::unique_lock<std::recursive_mutex> held(transactions->getTransactionLock());
    auto read = std::async(std::launch::async,
                           [this] { return transactions->lastPaidTransactions(10).size(); });
    // A bounded wait turns a deadlock into a failed check after 30 seconds instead of a test that
    // hangs.
    const auto status = read.wait_for(std::chrono::seconds(30));
    // Released before the result is fetched: if the reader were blocked on the lock, get would
    // wait for it forever.
    held.unlock();
    EXPECT_EQ(status, std::future_status::ready);
    EXPECT_EQ(read.get(), 0u);
}

}  // namespace
}  // namespace orv
