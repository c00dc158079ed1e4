#include "app/domain/ledger/transactions/TransactionQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {
namespace {

// Values as the table below writes them: numbers bare, texts in quotes.
std::string renderedValues(const std::vector<fnd::Value>& values) {
    std::string text;
    for (const fnd::Value& value : values) {
        text += text.empty() ? "" : ", ";
        text += value.isString() ? "'" + value.stringOr("") + "'" : value.description();
    }
    return text;
}

template <typename T>
std::shared_ptr<T> keyed(const std::string& key) {
    auto made = T::create();
    made->setPrimaryKey(key);
    return made;
}

TEST(TransactionSortNewestFirst, DatesDescendingWholeSecondsThenKeysThenGivenOrder) {
    // Each row: key, date (seconds since 1970, or none), and a tag telling records apart that
    // share both key and whole-second date.
    struct Row {
        std::string key;
        std::optional<double> seconds;
        int tag;
    };
    const std::vector<Row> rows = {
        {"B", 100.9, 1},  {"A", 100.2, 2},   {"C", 300, 3},  {"N", std::nullopt, 4},
        {"B", 100.0, 5},  {"D", -50, 6},     {"A", 0, 7},    {"E", 300.5, 8},
        {"B", 100.4, 9},  {"M", std::nullopt, 10}, {"F", 1e9, 11},
    };
    // Newest first; 100.9, 100.2, 100.0 and 100.4 share the second 100 and go by key, the
    // three "B" records in the order given; a record without a date counts as 0, like "A" at 0.
    const std::vector<int> expected = {11, 3, 8, 2, 1, 5, 9, 7, 10, 4, 6};

    for (const bool reversed : {false, true}) {
        TransactionLogic::TransactionList list;
        std::map<Transaction*, int> tags;
        for (const auto& row : rows) {
            auto transaction = Transaction::createClear();
            transaction->setPrimaryKey(row.key);
            transaction->setDate(row.seconds ? std::optional<fnd::Date>(fnd::Date(*row.seconds))
                                             : std::nullopt);
            tags[transaction.get()] = row.tag;
            list.push_back(transaction);
        }
        if (reversed) {
            std::reverse(list.begin(), list.end());
        }
        transaction_queries::sortNewestFirst(list);
        std::vector<int> order;
        for (const auto& transaction : list) {
            order.push_back(tags.at(transaction.get()));
        }
        std::vector<int> wanted = expected;
        if (reversed) {
            // Records equal in date and key keep the order they were given in.
            std::replace(wanted.begin(), wanted.end(), 1, -1);
            std::replace(wanted.begin(), wanted.end(), 9, 1);
            std::replace(wanted.begin(), wanted.end(), -1, 9);
        }
        EXPECT_EQ(order, wanted) << (reversed ? "reversed input" : "input as listed");
    }

    // A long run of records equal in date and key, between older and newer ones, keeps its
    // order (a sort that is not stable reorders runs this long).
    TransactionLogic::TransactionList list;
    std::map<Transaction*, int> tags;
    for (int tag = 0; tag < 60; ++tag) {
        auto transaction = Transaction::createClear();
        transaction->setPrimaryKey(tag % 3 == 0 ? "K" : "L" + std::to_string(tag));
        transaction->setDate(fnd::Date(tag % 3 == 0 ? 500.5 : 1000 - tag));
        tags[transaction.get()] = tag;
        list.push_back(transaction);
    }
    transaction_queries::sortNewestFirst(list);
    std::vector<int> equalRun;
    for (const auto& transaction : list) {
        if (transaction->primaryKey() == "K") {
            equalRun.push_back(tags.at(transaction.get()));
        }
    }
    ASSERT_EQ(equalRun.size(), 20u);
    EXPECT_TRUE(std::is_sorted(equalRun.begin(), equalRun.end()));
    EXPECT_EQ(list.front()->primaryKey(), "L1");
    EXPECT_EQ(list.back()->primaryKey(), "K");
}

TEST(TransactionFilteredQuery, ConditionsAndBoundValuesFollowOneOrder) {
    const fnd::Date from(1'000'000.9);
    const fnd::Date to(2'000'000);
    auto income = TransactionType::typeWithIdentifier(1);
    auto transfer = TransactionType::typeWithIdentifier(2);

    struct Case {
        const char* name;
        TransactionFilter filter;
        int32_t limit = 0, offset = 0;
        bool onlyCount = false;
        std::optional<TransactionPageCursor> after;
        std::string where;  // after "WHERE isDeleted=0"
        std::string tail;   // after the conditions
        std::string values;
    };
    TransactionFilter everything;
    everything.classTypes = {0, 2, 1};
    everything.from = from;
    everything.to = to;
    everything.showSystemTransaction = true;
    everything.transactionTypes = {income, transfer};
    everything.classes = {keyed<ClassType>("CL")};
    everything.payees = {keyed<Payee>("P1"), keyed<Payee>("P2")};
    everything.users = {keyed<User>("U1")};
    everything.accounts = {keyed<Balance>("A1"), keyed<Balance>("A2")};
    everything.categories = {keyed<Categories>("C1"), keyed<Categories>("C2")};
    everything.clearedTransaction = 1;

    TransactionFilter registeredInPeriod;
    registeredInPeriod.classTypes = {0, 3};
    registeredInPeriod.from = from;
    registeredInPeriod.to = to;
    registeredInPeriod.clearedTransaction = 2;

    TransactionFilter plannedOnly;
    plannedOnly.classTypes = {1};
    plannedOnly.from = from;
    plannedOnly.to = to;
    plannedOnly.showSystemTransaction = true;

    TransactionFilter untilOnly;
    untilOnly.to = to;
    untilOnly.showSystemTransaction = true;

    const std::string order = " ORDER BY `date`, `transactions`.`rowid`";
    const std::vector<Case> cases = {
        {"no filter leaves out the system types",
         {},
         0,
         0,
         false,
         std::nullopt,
         " AND (`transactionType`<>7 AND `transactionType`<>8)",
         order,
         ""},
        {"registered classes in a period, uncleared", registeredInPeriod, 0, 0, false, std::nullopt,
         " AND (`date`>=? AND `date`<=?) AND (`transactionType`<>7 AND `transactionType`<>8) AND "
         "(`transactionClassType`=? OR `transactionClassType`=?) AND (`isCleared` = 0)",
         order, "1000000, 2000000, 0, 3"},
        {"a planned class reads masters before the period", plannedOnly, 0, 0, false, std::nullopt,
         " AND ((`date`>=? OR `transactionClassType`=?) AND `date`<=?) AND "
         "(`transactionClassType`=?)",
         order, "1000000, 1, 2000000, 1"},
        {"only an end date", untilOnly, 0, 0, false, std::nullopt, " AND (`date`<=?)", order,
         "2000000"},
        {"every filter, limited", everything, 10, 20, false, std::nullopt,
         " AND ((`date`>=? OR `transactionClassType`=? OR `transactionClassType`=?) AND "
         "`date`<=?) AND (`transactionClassType`=? OR `transactionClassType`=? OR "
         "`transactionClassType`=?) AND (`transactionType`=? OR `transactionType`=?) AND "
         "(`classTypePrimaryKey`=?) AND (`payeePrimaryKey`=? OR `payeePrimaryKey`=?) AND "
         "(`userId`=?) AND (cashFlowPrimaryKey=? OR secondCashFlowPrimaryKey=? OR "
         "assetsPrimaryKey=? OR liabilitiesPrimaryKey=? OR cashFlowPrimaryKey=? OR "
         "secondCashFlowPrimaryKey=? OR assetsPrimaryKey=? OR liabilitiesPrimaryKey=?) AND "
         "EXISTS(SELECT * FROM `splitTransaction` WHERE `transactionsprimarykey` = "
         "`transactions`.`primaryKey` AND (`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?)) "
         "AND (`isCleared` = 1)",
         order + " LIMIT ? OFFSET ?",
         "1000000, 2, 1, 2000000, 0, 2, 1, 1, 2, 'CL', 'P1', 'P2', 'U1', 'A1', 'A1', 'A1', "
         "'A1', 'A2', 'A2', 'A2', 'A2', 'C1', 'C2', 10, 20"},
        {"the count has no order", registeredInPeriod, 0, 0, true, std::nullopt,
         " AND (`date`>=? AND `date`<=?) AND (`transactionType`<>7 AND `transactionType`<>8) AND "
         "(`transactionClassType`=? OR `transactionClassType`=?) AND (`isCleared` = 0)",
         "", "1000000, 2000000, 0, 3"},
        {"a page continues after its cursor", untilOnly, 1000, 0, false,
         TransactionPageCursor{1500000, 42},
         " AND (`date`<=?) AND `date`>=? AND (`date`>? OR `transactions`.`rowid`>?)",
         order + " LIMIT ?", "2000000, 1500000, 1500000, 42, 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransactionQuery query =
            transaction_queries::filteredQuery(c.filter, c.limit, c.offset, c.onlyCount, c.after);
        const std::string select =
            c.onlyCount ? "SELECT count(primaryKey)" : "SELECT *, `transactions`.`rowid`";
        EXPECT_EQ(query.sql, select + " FROM `transactions` WHERE isDeleted=0" + c.where + c.tail);
        EXPECT_EQ(renderedValues(query.values), c.values);
    }
}

class PendingBankAccount : public testing::TestBankAccount {
public:
    explicit PendingBankAccount(double pending) : pending_(pending) {}
    double pendingSum() const override { return pending_; }

private:
    double pending_;
};

class TransactionQueriesTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
    }
    void TearDown() override {
        fnd::Clock::install(nullptr);
        LedgerTest::TearDown();
    }

    struct Row {
        std::string key;
        int64_t date = 0;
        int32_t classType = 0;
        int32_t type = 0;
        std::string cashFlow = "A";
        std::string secondCashFlow;
        bool hidden = false;
        bool deleted = false;
    };
    void insert(const Row& row) {
        ASSERT_EQ(
            provider->executeSQL(
                "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionClassType`, "
                "`transactionType`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                "`isHidden`, `isDeleted`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {fnd::Value(row.key), fnd::Value(row.date), fnd::Value(row.classType),
                 fnd::Value(row.type), fnd::Value(row.cashFlow), fnd::Value(row.secondCashFlow),
                 fnd::Value(row.hidden ? 1 : 0), fnd::Value(row.deleted ? 1 : 0)}),
            SQLITE_DONE);
    }
    // `count` registered rows of account "A" named K0000, K0001, ..., dated over `dates`
    // distinct days from day 0 on (so many rows share each date).
    void insertMany(int count, int dates) {
        ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + "
                       "1 < " +
                       std::to_string(count) +
                       ") INSERT INTO `transactions` (`primaryKey`, `date`, "
                       "`cashFlowPrimaryKey`, `sum`) SELECT printf('K%04d', i), 86400 * (1 + (i "
                       "* 7919) % " +
                       std::to_string(dates) + "), 'A', i FROM n"),
                  SQLITE_DONE);
    }
    static std::shared_ptr<Balance> account(const std::string& key, int32_t balanceType = 0) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setBalanceType(balanceType);
        return made;
    }

    std::shared_ptr<TransactionLogic> transactions;
};

TEST_F(TransactionQueriesTest, AccountListBoundsAndRowsTakenOrLeft) {
    const int64_t from = 1'000'000;
    const int64_t to = 2'000'000;
    insert({"before", from - 1});
    insert({"first", from});
    insert({"last", to + 86398});
    insert({"dayEnd", to + 86399});
    insert({"hidden", from + 10, 0, 0, "A", "", true});
    insert({"deleted", from + 10, 0, 0, "A", "", false, true});
    insert({"planned", from + 10, 1});
    insert({"imported", from + 20, 3});
    insert({"opening", from + 30, 0, 7});
    insert({"otherAccount", from + 40, 0, 0, "B"});
    insert({"incoming", from + 50, 0, 2, "B", "A"});

    EXPECT_EQ(testing::keysOfList(transactions->getTransactionsForBalances(
                  {account("A")}, fnd::Date(from), fnd::Date(to))),
              (std::vector<std::string>{"last", "incoming", "opening", "imported", "first"}));
    // Without either date the period goes.
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionsForBalances(
                  {account("A")}, std::nullopt, fnd::Date(to))),
              (std::vector<std::string>{"dayEnd", "last", "incoming", "opening", "imported",
                                        "first", "before"}));
    EXPECT_TRUE(
        transactions->getTransactionsForBalances({}, fnd::Date(from), fnd::Date(to)).empty());
}

TEST_F(TransactionQueriesTest, TransferBetweenListedAccountsComesOnceNewestFirstByKey) {
    insert({"T2", 5000, 0, 2, "A", "B"});
    insert({"S2", 5000, 0, 0, "B"});
    insert({"S1", 4000, 0, 0, "A"});
    auto found = transactions->getTransactionsForBalances({account("A"), account("B")},
                                                          std::nullopt, std::nullopt);
    EXPECT_EQ(testing::keysOfList(found), (std::vector<std::string>{"S2", "T2", "S1"}));
    for (const auto& t : found) {
        EXPECT_FALSE(t->calculateBalance());
    }
}

TEST_F(TransactionQueriesTest, AccountKeysAreValuesNotStatementText) {
    insert({"mine", 5000, 0, 0, "A"});
    insert({"quoted", 5000, 0, 0, "O'Brien"});
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionsForBalances(
                  {account("O'Brien")}, std::nullopt, std::nullopt)),
              (std::vector<std::string>{"quoted"}));
    EXPECT_TRUE(
        transactions
            ->getTransactionsForBalances({account("x' OR '1'='1")}, std::nullopt, std::nullopt)
            .empty());
    EXPECT_TRUE(
        transactions->getLastTransactionArrayByBalance(account("x' OR '1'='1"), 5, 0).empty());
}

TEST_F(TransactionQueriesTest, LatestPageReadsOneRowMoreThanAsked) {
    for (int i = 0; i < 15; ++i) {
        insert({"L" + std::to_string(100 + i), 1000 + i, 0, 0, "A", "", i == 14});
    }
    auto page = transactions->getLastTransactionArrayByBalance(account("A"), 10, 0);
    ASSERT_EQ(page.size(), 11u);
    EXPECT_EQ(page.front()->primaryKey(), "L114");  // hidden rows are listed here
    page = transactions->getLastTransactionArrayByBalance(account("A"), 10, 10);
    EXPECT_EQ(testing::keysOfList(page),
              (std::vector<std::string>{"L104", "L103", "L102", "L101", "L100"}));
    EXPECT_TRUE(transactions->getLastTransactionArrayByBalance(account("A"), 0, 0).empty());
    EXPECT_TRUE(transactions->getLastTransactionArrayByBalance(nullptr, 10, 0).empty());
}

TEST_F(TransactionQueriesTest, PendingLineOnlyForABankAmountWhileNowIsInThePeriod) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000));
    fnd::Clock::install(clock);
    insert({"R1", 1'699'990'000});
    const fnd::Date now = fnd::Date::now();
    const fnd::Date dayAgo(now.timeIntervalSince1970() - 86400);
    const fnd::Date weekAgo(now.timeIntervalSince1970() - 7 * 86400);
    struct Case {
        const char* name;
        double pending;
        int32_t balanceType;
        std::optional<fnd::Date> from, to;
        std::optional<double> line;  // the pending line's sum, none for no line
    };
    const std::vector<Case> cases = {
        {"income on a current account", 12.5, Balance::kCashFlow, weekAgo, now, 12.5},
        {"negated on a credit card", 12.5, Balance::kCreditCard, weekAgo, now, -12.5},
        {"no lower bound without a from date", 3, Balance::kCashFlow, std::nullopt, now, 3},
        {"the to day counts whole", 3, Balance::kCashFlow, weekAgo,
         fnd::Date(now.timeIntervalSince1970() - 1), 3},
        {"a period that ended before today", 3, Balance::kCashFlow, weekAgo,
         fnd::Date(dayAgo.timeIntervalSince1970() - 86400), std::nullopt},
        {"no to date", 3, Balance::kCashFlow, weekAgo, std::nullopt, std::nullopt},
        {"nothing pending", 0, Balance::kCashFlow, weekAgo, now, std::nullopt},
        {"below the double epsilon", 1e-17, Balance::kCashFlow, weekAgo, now, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bound = account("A", c.balanceType);
        bound->setOnlineAccount(std::make_shared<PendingBankAccount>(c.pending));
        auto list = transactions->getTransactionArrayByBalance(bound, c.from, c.to, false);
        if (!c.line) {
            EXPECT_TRUE(list.empty() || !list.front()->isPendingBalanceTransaction());
            continue;
        }
        ASSERT_FALSE(list.empty());
        auto line = list.front();
        ASSERT_TRUE(line->isPendingBalanceTransaction());
        EXPECT_DOUBLE_EQ(line->sum(), *c.line);
        EXPECT_EQ(line->transactionClassType(), Transaction::kClassImported);
        EXPECT_EQ(line->transactionTypeIdentifier(), Transaction::kIncome);
        EXPECT_EQ(line->cashFlow(), bound);
        EXPECT_FALSE(line->description().empty());
        // Never stored.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), 1);
    }
}

TEST_F(TransactionQueriesTest, InclusiveAndStrictEndsOfTheOtherLists) {
    const int64_t from = 1'000'000;
    // The start of a day and its last second, as callers pass a period's end.
    const auto seconds = [](fnd::Date date) { return int64_t(date.timeIntervalSince1970()); };
    const int64_t to = seconds(OVDateBounds::startOfDay(fnd::Date(2'000'000)));
    const int64_t lastSecond = seconds(OVDateBounds::endOfDay(fnd::Date(to)));
    insert({"atEnd", to});
    insert({"dayEnd", lastSecond});
    insert({"nextDay", lastSecond + 1});
    insert({"planned", lastSecond, 1});
    insert({"plannedNextDay", lastSecond + 1, 1});
    insert({"oldPlan", from - 5000, 1});
    insert({"oldRegistered", from - 5000});
    insert({"hiddenRow", from + 1, 0, 0, "A", "", true});
    // Types 0 in a period: through the last second of the to date's day, whether the to date is
    // that day's start or its last second (which must not reach into the next day).
    for (const int64_t end : {to, lastSecond}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayOfTypes(
                      std::vector<int32_t>{0}, fnd::Date(from), fnd::Date(end))),
                  (std::vector<std::string>{"dayEnd", "atEnd"}));
        EXPECT_EQ(testing::keysOfList(
                      transactions->getTransactionArrayOfType(1, fnd::Date(from), fnd::Date(end))),
                  (std::vector<std::string>{"planned"}));
    }
    // The filtered query ends at the to date itself.
    TransactionFilter filter;
    filter.classTypes = {0};
    filter.from = fnd::Date(from);
    filter.to = fnd::Date(to);
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayOfTypes(filter)),
              (std::vector<std::string>{"atEnd", "hiddenRow"}));
    // The condition list ends strictly before the to date and reads older plans.
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayForBalanceOfCondition(
                  "", fnd::Date(from), fnd::Date(to + 86399))),
              (std::vector<std::string>{"atEnd", "hiddenRow", "oldPlan"}));
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayForBalanceOfCondition(
                  "`isHidden` = ?", fnd::Date(from), fnd::Date(to + 86399), {fnd::Value(1)})),
              (std::vector<std::string>{"hiddenRow"}));
}

TEST_F(TransactionQueriesTest, ClearedFilterAndCategoryLines) {
    insert({"cleared", 5000});
    insert({"open", 5001});
    exec("UPDATE `transactions` SET `isCleared` = 0 WHERE `primaryKey` = 'open'");
    exec(
        "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
        "`categoryPrimaryKey`, `sum`, `index`) VALUES ('L1', 'open', 'FOOD', 1, 0)");
    struct Case {
        int32_t cleared;
        std::vector<std::string> categories;
        std::vector<std::string> expected;
    };
    for (const Case& c : std::vector<Case>{{0, {}, {"open", "cleared"}},
                                           {1, {}, {"cleared"}},
                                           {2, {}, {"open"}},
                                           {7, {}, {"open"}},
                                           {0, {"FOOD"}, {"open"}},
                                           {1, {"FOOD"}, {}},
                                           {0, {"RENT"}, {}}}) {
        TransactionFilter filter;
        filter.clearedTransaction = c.cleared;
        for (const auto& key : c.categories) {
            filter.categories.push_back(keyed<Categories>(key));
        }
        EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayOfTypes(filter)), c.expected)
            << "cleared " << c.cleared;
    }
}

TEST_F(TransactionQueriesTest, StoredOccurrenceCountsWithinSixHoursDeletedOrNot) {
    exec(
        "INSERT INTO `transactions` (`primaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`) "
        "VALUES ('M.1', 'M', 100000, 1)");
    EXPECT_TRUE(transactions->isPlannedTransactionExists("M", fnd::Date(100000 + 21600)));
    EXPECT_TRUE(transactions->isPlannedTransactionExists("M", fnd::Date(100000 - 21600)));
    EXPECT_FALSE(transactions->isPlannedTransactionExists("M", fnd::Date(100000 + 21601)));
    EXPECT_FALSE(transactions->isPlannedTransactionExists("N", fnd::Date(100000)));
}

TEST_F(TransactionQueriesTest, ReportListNeedsTheReportPeriod) {
    insert({"inside", 5000});
    insert({"atEnd", 6000});
    insert({"opening", 5500, 0, 7});
    insert({"plan", 5200, 1});
    EXPECT_TRUE(transactions->getTransactionArrayForReport().empty());
    TransactionReportPeriod::setSource([](BaseProvider&) {
        return std::optional<TransactionReportPeriod>(
            TransactionReportPeriod{fnd::Date(5000), fnd::Date(6000)});
    });
    EXPECT_EQ(testing::keysOfList(transactions->getTransactionArrayForReport()),
              (std::vector<std::string>{"plan", "inside"}));
    TransactionReportPeriod::setSource(nullptr);
}

TEST_F(TransactionQueriesTest, PlannedClassesComeBackAsOccurrencesOverdueOnesByToday) {
    testing::ScopedDefaultTimeZone utc(0);
    const fnd::Date now = testing::utcDate(2024, 3, 20, 12);
    fnd::Clock::install(std::make_shared<fnd::ManualClock>(now));
    const double day = 86400;
    const auto at = [&now](double days) {
        return fnd::Date(now.timeIntervalSince1970() + days * 86400);
    };
    auto weekly = testing::plannedSeries("RENT", at(-15), 2);
    ASSERT_TRUE(
        transactions
            ->addObject(weekly, {.perform = false, .sendICloud = false, .checkOpening = false})
            .ok());
    insert({"PAID", static_cast<int64_t>(at(-2).timeIntervalSince1970())});
    struct Case {
        const char* name;
        double fromDays, toDays;
        std::vector<double> expected;  // days from now, newest first
    };
    const std::vector<Case> cases = {
        {"a period starting by today brings the overdue ones", -1, 10, {6, -1, -8, -15}},
        {"a period starting after today only its own", 2, 20, {20, 13, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionFilter filter;
        filter.classTypes = {1, 2};
        filter.from = at(c.fromDays);
        filter.to = at(c.toDays);
        std::vector<double> days;
        for (const auto& t : transactions->getTransactionArrayOfTypes(filter)) {
            EXPECT_EQ(t->planPrimaryKey(), std::optional<std::string>("RENT"));
            days.push_back((t->date()->timeIntervalSince1970() - now.timeIntervalSince1970()) /
                           day);
        }
        EXPECT_EQ(days, c.expected);
    }
}

// The reader hands out what one array query would give, in pages.
struct ReaderCalls {
    std::vector<TransactionLogic::TransactionList> pages;
    std::vector<bool> lasts;
};

ReaderCalls readAll(TransactionLogic& logic, const TransactionFilter& filter) {
    ReaderCalls calls;
    logic.transactionArrayOfTypes(
        filter, [&calls](const TransactionLogic::TransactionList& page, bool last) {
            calls.pages.push_back(page);
            calls.lasts.push_back(last);
        });
    return calls;
}

TEST_F(TransactionQueriesTest, ReaderBelowAThousandRowsCallsOnce) {
    insertMany(999, 40);
    const ReaderCalls calls = readAll(*transactions, {});
    ASSERT_EQ(calls.pages.size(), 1u);
    EXPECT_EQ(calls.pages[0].size(), 999u);
    EXPECT_TRUE(calls.lasts[0]);
}

TEST_F(TransactionQueriesTest, ReaderAtAThousandRowsEndsWithAnEmptyPage) {
    insertMany(1000, 40);
    const ReaderCalls calls = readAll(*transactions, {});
    ASSERT_EQ(calls.pages.size(), 2u);
    EXPECT_EQ(calls.pages[0].size(), 1000u);
    EXPECT_FALSE(calls.lasts[0]);
    EXPECT_TRUE(calls.pages[1].empty());
    EXPECT_TRUE(calls.lasts[1]);
}

TEST_F(TransactionQueriesTest, ReaderPagesCoverEveryRowOnceAcrossSharedDates) {
    // 2,500 rows on 7 dates: every page edge falls inside a run of equal dates.
    insertMany(2500, 7);
    exec(
        "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
        "`categoryPrimaryKey`, `sum`, `index`) SELECT 'L' || `primaryKey` || '-' || n.i, "
        "`primaryKey`, 'C' || n.i, n.i, n.i FROM `transactions`, (SELECT 0 AS i UNION SELECT 1) "
        "AS n WHERE `sum` % 3 = 0");
    // A record another caller holds stays the one handed out.
    auto held = transactions->getTransaction("K0003");
    ASSERT_TRUE(held);

    const ReaderCalls calls = readAll(*transactions, {});
    ASSERT_EQ(calls.pages.size(), 4u);
    EXPECT_EQ(calls.lasts, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(calls.pages.back().empty());
    std::set<std::string> seen;
    double previousNewest = -1;
    for (size_t p = 0; p + 1 < calls.pages.size(); ++p) {
        const auto& page = calls.pages[p];
        // Each page newest first, pages oldest first.
        for (size_t i = 1; i < page.size(); ++i) {
            EXPECT_GE(page[i - 1]->date()->timeIntervalSince1970(),
                      page[i]->date()->timeIntervalSince1970());
        }
        EXPECT_GE(page.back()->date()->timeIntervalSince1970(), previousNewest);
        previousNewest = page.front()->date()->timeIntervalSince1970();
        for (const auto& t : page) {
            EXPECT_TRUE(seen.insert(t->primaryKey()).second) << t->primaryKey() << " twice";
            const size_t lines = static_cast<int64_t>(t->sum()) % 3 == 0 ? 2 : 0;
            ASSERT_EQ(t->splitArray().size(), lines) << t->primaryKey();
            if (lines) {
                EXPECT_EQ(t->splitArray()[1]->categoryPrimaryKey(),
                          std::optional<std::string>("C1"));
            }
            if (t->primaryKey() == "K0003") {
                EXPECT_EQ(t, held);
            }
        }
    }
    EXPECT_EQ(seen.size(), 2500u);
    // Pages leave the object cache as it was.
    EXPECT_FALSE(provider->getObject("K0004", "Transaction"));
}

// Every declared property of the two records alike: values equal, records by identity or key,
// lists element by element.
void expectSameFields(const fnd::Object& a, const fnd::Object& b, const std::string& where) {
    ASSERT_EQ(a.classInfo(), b.classInfo()) << where;
    for (const fnd::PropertyDefinition* property : a.classInfo()->properties()) {
        const std::string at = where + "." + property->name;
        const std::optional<fnd::PropertyValue> left = fnd::valueForKey(a, property->name);
        const std::optional<fnd::PropertyValue> right = fnd::valueForKey(b, property->name);
        ASSERT_EQ(left.has_value(), right.has_value()) << at;
        if (!left || *left == *right) {
            continue;
        }
        if (left->isObjects() && right->isObjects()) {
            ASSERT_EQ(left->objects().size(), right->objects().size()) << at;
            for (size_t i = 0; i < left->objects().size(); ++i) {
                expectSameFields(*left->objects()[i], *right->objects()[i],
                                 at + "[" + std::to_string(i) + "]");
            }
            continue;
        }
        const auto leftRecord = std::dynamic_pointer_cast<BaseObject>(left->object());
        const auto rightRecord = std::dynamic_pointer_cast<BaseObject>(right->object());
        ASSERT_TRUE(leftRecord && rightRecord) << at << " differs";
        EXPECT_EQ(leftRecord->primaryKey(), rightRecord->primaryKey()) << at;
    }
}

TEST_F(TransactionQueriesTest, ListedRecordsMatchRecordsReadOneByOne) {
    // Two rows with every column set, one of them with two split lines, read together through
    // one statement: each record must come out as the row read alone would.
    for (const char* values :
         {"('T1', 12.5, 'rent', 864000, 2, 'A', 'B', 'S', 'L', 7.25, 'CL', 1.5, 2.5, 3.5, 'P', 3, "
          "1, 'PER', 'PLAN', 860000, 0, 'ADJ', 0, 'CHK', 'U', 'IMP', 2, 1, 'OA', 'OB', 4.5, 5.5, "
          "1, 1, 'OBT')",
          "('T2', -3, 'fee', 950400, 0, 'B', '', '', '', 0, '', 0, 0, 0, '', 0, 0, '', '', 0, 0, "
          "'', 1, '', '', '', 0, 0, '', '', 0, 0, 0, 0, '')"}) {
        ASSERT_EQ(exec(std::string("INSERT INTO `transactions` (`primaryKey`, `sum`, "
                                   "`description`, `date`, `transactionType`, "
                                   "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                                   "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, "
                                   "`classTypePrimaryKey`, `interest`, `principal`, "
                                   "`extraPayment`, `payeePrimaryKey`, `transactionClassType`, "
                                   "`isBalanceChange`, `periodicityPrimaryKey`, "
                                   "`planPrimaryKey`, `planDate`, `isDeleted`, "
                                   "`balanceAdjasmentPK`, `isCleared`, `checkNumber`, `userId`, "
                                   "`importId`, `importType`, `isPending`, "
                                   "`obCashFlowPrimaryKey`, `obSecondCashFlowPrimaryKey`, `obSum`, "
                                   "`obSecondSum`, `isIncome`, `isHidden`, `obTransactionId`) "
                                   "VALUES ") +
                       values),
                  SQLITE_DONE);
    }
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`, `sum`, `index`) VALUES ('L2', 'T1', 'C2', 5, 1), "
                   "('L1', 'T1', '', 7.5, 0)"),
              SQLITE_DONE);
    const auto expectAsReadAlone = [&](const TransactionLogic::TransactionList& list,
                                       const std::string& how) {
        ASSERT_EQ(testing::keysOfList(list), (std::vector<std::string>{"T2", "T1"})) << how;
        for (const auto& listed : list) {
            auto alone = transactions->getObjectFromBase(listed->primaryKey());
            ASSERT_TRUE(alone);
            EXPECT_NE(alone, listed);
            expectSameFields(*listed, *alone, how + " " + listed->primaryKey());
        }
        ASSERT_EQ(list[1]->splitArray().size(), 2u);
        EXPECT_EQ(list[1]->splitArray()[0]->primaryKey(), "L1");
        EXPECT_EQ(list[1]->planDate(), std::optional<fnd::Date>(fnd::Date(860000)));
        EXPECT_TRUE(list[0]->splitArray().empty());
    };
    TransactionFilter filter;
    filter.showSystemTransaction = true;
    const ReaderCalls calls = readAll(*transactions, filter);
    ASSERT_EQ(calls.pages.size(), 1u);
    expectAsReadAlone(calls.pages[0], "paged reader");
    // The array query caches its records; read after the reader so that neither hands out the
    // other's records.
    expectAsReadAlone(transactions->getTransactionArrayOfTypes(filter), "array query");
}

TEST_F(TransactionQueriesTest, AccountTypeListsTakeTheListedAccountsOfTheirTypes) {
    auto balances = provider->getLogic<BalanceLogic>();
    ASSERT_TRUE(balances);
    for (const auto& [key, type] : std::vector<std::pair<std::string, int32_t>>{
             {"CASH", 0}, {"CARD", 1}, {"HOUSE", 2}, {"LOAN", 3}}) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setName(key);
        made->setBalanceType(type);
        ASSERT_TRUE(balances->addObject(made).ok());
        insert({"T-" + key, 5000, 0, 0, key});
    }
    const auto all = testing::keysOfList(
        transactions->getAllTransactionArrayForBalanceFrom(std::nullopt, std::nullopt));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
              (std::set<std::string>{"T-CASH", "T-CARD", "T-HOUSE", "T-LOAN"}));
    const auto assets =
        testing::keysOfList(transactions->getAllAssetsFrom(std::nullopt, std::nullopt));
    EXPECT_EQ(std::set<std::string>(assets.begin(), assets.end()),
              (std::set<std::string>{"T-CASH", "T-HOUSE"}));
    const auto debts =
        testing::keysOfList(transactions->getAllLiabilitiesFrom(std::nullopt, std::nullopt));
    EXPECT_EQ(std::set<std::string>(debts.begin(), debts.end()),
              (std::set<std::string>{"T-CARD", "T-LOAN"}));
    EXPECT_EQ(testing::keysOfList(
                  transactions->getAllTransactionArrayByBalanceType(2, std::nullopt, std::nullopt)),
              (std::vector<std::string>{"T-HOUSE"}));
}

}  // namespace
}  // namespace orv
