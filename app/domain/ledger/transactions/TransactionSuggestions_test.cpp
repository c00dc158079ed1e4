/*
 * Runs the suggestion logic against a SQLite database with a fixed clock. History rows go in by
 * raw SQL and plans through the logic itself; the tests then compare category set keys, counts and
 * stored rows with literal expectations. The fixture holds the shared state: a row counter that
 * yields unique keys, three categories and a limit of two suggestions, which some tests change.
 * One large table drives the phases, and later tests take up single operations, refused reads and
 * locking. A test that watches reads must stop watching before its counter leaves scope.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlannerTestSupport.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

constexpr double kHour = 3600;
constexpr double kSuggestionDay = 86400;

// A stored history row: its categories (one split line each; "" for a line without one), date,
// kind, class and deleted mark.
struct Row {
    // The tables below fill these fields by position, so their order is part of the contract. A
    // row given only categories and a date is a live registered expense, the kind that counts as
    // history.
    std::vector<std::string> categories;
    fnd::Date date;
    int32_t type = Transaction::kExpense;
    int32_t classType = Transaction::kClassRegistered;
    bool deleted = false;
};

// The clock stands at noon UTC on Wednesday 20 March 2024.
class SuggestionTest : public testing::PlannerClockTest {
protected:
    // The base SetUp must come first, because the inserts and the provider call below use what it
    // prepares. The ASSERT inside the loop ends only this method.
    void SetUp() override {
        PlannerClockTest::SetUp();
        for (const char* key : {"A", "B", "C"}) {
            ASSERT_EQ(exec(std::string("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                       "VALUES ('") +
                           key + "', 'Category " + key + "', 2)"),
                      SQLITE_DONE);
        }
        // Two is the smallest limit that shows both the order of two keys and that a phase leaves
        // room for the next one.
        provider->setRepeatTransactionsCount(2);
    }

    // Today's start plus whole days and hours.
    fnd::Date day(int days, double hours = 12) const {
        // Days are added as fixed 86400-second steps from today's midnight, so day(-1, 9) is 09:00
        // yesterday and day(0) is the current noon. Hour 0 gives an exact midnight, which the
        // boundary tests rely on.
        return fnd::Date(OVDateBounds::startOfDay(now()).timeIntervalSince1970() +
                         days * kSuggestionDay + hours * kHour);
    }
    static fnd::Date plus(fnd::Date date, double seconds) {
        return fnd::Date(date.timeIntervalSince1970() + seconds);
    }

    // Writes the rows directly, so a test can place any type, class or deleted mark without the
    // logic acting on it. The sum goes on the transaction and again on each line. Failures use
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::string store(const Row& row, double sum = 1) {
        // The counter is shared with storePlan and not reset between table cases, so keys such as
        // h1 and p2 stay unique within a test.
        const std::string key = "h" + std::to_string(++rows);
        EXPECT_EQ(provider->executeSQL(
                      "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
                      "`transactionType`, `transactionClassType`, `isDeleted`, `checkNumber`) "
                      "VALUES (?, ?, 'lunch', ?, ?, ?, ?, '17')",
                      {fnd::Value(key), fnd::Value(sum), fnd::Value(row.date), fnd::Value(row.type),
                       fnd::Value(row.classType), fnd::Value(row.deleted ? 1 : 0)}),
                  SQLITE_DONE);
        int index = 0;
        for (const std::string& category : row.categories) {
            EXPECT_EQ(provider->executeSQL(
                          "INSERT INTO `splitTransaction` (`primaryKey`, "
                          "`transactionsPrimaryKey`, `categoryPrimaryKey`, "
                          "`sum`, `index`) VALUES (?, ?, ?, ?, ?)",
                          {fnd::Value(key + "-" + std::to_string(index)), fnd::Value(key),
                           fnd::Value(category), fnd::Value(sum), fnd::Value(index)}),
                      SQLITE_DONE);
            ++index;
        }
        return key;
    }

    static std::shared_ptr<Transaction> withLines(std::shared_ptr<Transaction> transaction,
                                                  const std::vector<std::string>& categories) {
        // Any lines the transaction already has are dropped first; otherwise they would add their
        // own categories to the key.
        transaction->setSplitArray({});
        for (const std::string& category : categories) {
            transaction->addCategories(nullptr)->setCategoryPrimaryKey(category);
        }
        return transaction;
    }

    // A once-only planned expense of the categories, stored through the logic.
    void storePlan(const std::vector<std::string>& categories, fnd::Date date) {
        auto plan =
            withLines(testing::plannedSeries("p" + std::to_string(++rows), date, 0), categories);
        // A failed ASSERT returns from this helper only: the test is marked as failed, but its
        // caller carries on without the plan.
        ASSERT_TRUE(
            transactions
                ->addObject(plan, {.perform = false, .sendICloud = false, .checkOpening = false})
                .ok());
    }

    std::vector<std::string> keysOf(const TransactionLogic::TransactionList& list) {
        std::vector<std::string> keys;
        for (const auto& transaction : list) {
            keys.push_back(
                TransactionLogic::splitPrimaryKeyForTransaction(*transaction).value_or("<none>"));
        }
        return keys;
    }

    // Counts the reads of the two history tables SQLite authorises while it is set; or refuses
    // them.
    struct TableReads {
        // SQLite asks the authorizer while it compiles a statement, once for each column
        // reference, so this is not a number of rows or queries. Only zero against non-zero is
        // meaningful.
        int count = 0;
        // When set, a read of either history table is denied, which makes preparing that statement
        // fail. Reads of other tables still pass.
        bool refuse = false;
    };
    static int authorize(void* context, int action, const char* table, const char*, const char*,
                         const char*) {
        // The context is the pointer given to sqlite3_set_authorizer in watchReads. SQLite may
        // pass a null table name for some actions, hence the check before the comparison.
        auto* reads = static_cast<TableReads*>(context);
        if (action == SQLITE_READ && table != nullptr &&
            (std::string_view(table) == "transactions" ||
             std::string_view(table) == "splitTransaction")) {
            ++reads->count;
            return reads->refuse ? SQLITE_DENY : SQLITE_OK;
        }
        return SQLITE_OK;
    }
    // Null removes the authorizer. Callers pass the address of a local, so they must call this
    // again with null before that local goes out of scope; otherwise the connection would keep a
    // dangling pointer.
    void watchReads(TableReads* reads) {
        sqlite3_set_authorizer(provider->connection()->pDb(), reads ? &authorize : nullptr, reads);
    }

    int rows = 0;
};

// The week and month anchors of the phases, as the logic computes them.
struct Anchors {
    fnd::Date week, previousWeek, month;
};

TEST_F(SuggestionTest, SuggestionsOverAGeneratedHistory) {
    // The anchors come from the same date helpers the logic builds on, so the rows fall into the
    // intended windows whichever weekday starts the week.
    const Anchors at{OVDateBounds::startOfWeek(now()),
                     OVDateBounds::dateByAddingCalendarUnit(OVDateBounds::startOfWeek(now()),
                                                            fnd::CalendarUnitWeekOfYear, -1),
                     OVDateBounds::startOfMonth(now())};
    // Moves by calendar weeks from an anchor and then by seconds. The usual extra of one day puts
    // a row clearly inside a window, away from the boundaries, where a date would count for the
    // earlier window.
    auto weeksFrom = [](fnd::Date anchor, int weeks, double extra) {
        return plus(
            OVDateBounds::dateByAddingCalendarUnit(anchor, fnd::CalendarUnitWeekOfYear, weeks),
            extra);
    };
    auto monthsFrom = [&](int months, double extra) {
        return plus(
            OVDateBounds::dateByAddingCalendarUnit(at.month, fnd::CalendarUnitMonth, months),
            extra);
    };
    // Five rows on four distinct days: -2 twice, then -4, -6 and -7. That just reaches the daily
    // phase's minimum of four days out of seven, and the double entry shows that days are counted,
    // not rows. Nothing falls on yesterday, so the first phase stays out of it.
    auto fourDays = [&](std::vector<std::string> categories, int32_t type = Transaction::kExpense,
                        int32_t classType = Transaction::kClassRegistered, bool deleted = false) {
        std::vector<Row> history;
        for (int offset : {-2, -2, -4, -6, -7}) {
            history.push_back(
                {categories, day(offset, offset == -2 ? 9 : 15), type, classType, deleted});
        }
        return history;
    };
    const std::vector<Row> dailyA = fourDays({"A"});
    auto with = [](std::vector<Row> history, const std::vector<Row>& more) {
        history.insert(history.end(), more.begin(), more.end());
        return history;
    };
    // With March as the current month these are 15 December, 15 January and 15 February. They meet
    // the monthly phase alone: none is in the last three weeks, and only the February one falls in
    // the three fortnights before last week.
    const std::vector<Row> monthlyA = {{{"A"}, monthsFrom(-3, 14 * kSuggestionDay)},
                                       {{"A"}, monthsFrom(-2, 14 * kSuggestionDay)},
                                       {{"A"}, monthsFrom(-1, 14 * kSuggestionDay)}};

    struct Plan {
        std::vector<std::string> categories;
        fnd::Date date;
    };
    struct Case {
        // Used as the trace label, so a failure inside the loop names its scenario. The remaining
        // fields are filled by position: stored history, stored plans, the lines of each shown
        // transaction, the limit, and the expected keys in order.
        const char* name;
        std::vector<Row> history;
        std::vector<Plan> planned;
        std::vector<std::vector<std::string>> shown;
        int32_t limit;
        std::vector<std::string> expected;
    };
    // Most cases sit one step from a threshold. In the midnight case the row at day(-2, 0) counts
    // for day -3, which has a row already, so the days are -3, -5 and -6: three, not four. Counted
    // for day -2 it would make four and A would be suggested. In the fortnight case the rows lie
    // seven, five and three weeks before this week, so the weekly phase sees just one of them, and
    // no row falls in December for the monthly phase.
    const std::vector<Case> cases = {
        {"two of a key yesterday and none today",
         {{{"A"}, day(-1, 9)}, {{"A"}, day(-1, 15)}},
         {},
         {},
         2,
         {"A"}},
        {"one of yesterday's two entered today is not enough",
         {{{"A"}, day(-1, 9)}, {{"A"}, day(-1, 15)}, {{"A"}, day(0, 8)}},
         {},
         {},
         2,
         {"A"}},
        {"one entered and one planned today make up yesterday's two",
         {{{"A"}, day(-1, 9)}, {{"A"}, day(-1, 15)}, {{"A"}, day(0, 8)}},
         {{{"A"}, day(0, 18)}},
         {},
         2,
         {}},
        {"a suggestion dismissed today offsets one of yesterday's",
         {{{"A"}, day(-1, 9)},
          {{"A"}, day(-1, 15)},
          {{"A"}, day(0, 8)},
          {{"A"}, day(0, 9), Transaction::kExpense, Transaction::kClassRegistered, true}},
         {},
         {},
         2,
         {}},
        {"one yesterday is not enough", {{{"A"}, day(-1, 9)}}, {}, {}, 2, {}},
        {"lines A and B share the key of lines B and A",
         {{{"A", "B"}, day(-1, 9)}, {{"B", "A"}, day(-1, 15)}},
         {},
         {},
         2,
         {"AB"}},
        {"lines A and A differ from a line A",
         {{{"A", "A"}, day(-1, 9)}, {{"A"}, day(-1, 15)}},
         {},
         {},
         2,
         {}},
        {"lines A and A twice give the key AA",
         {{{"A", "A"}, day(-1, 9)}, {{"A", "A"}, day(-1, 15)}},
         {},
         {},
         2,
         {"AA"}},
        {"four of the last seven days, twice on one", dailyA, {}, {}, 2, {"A"}},
        {"three of the last seven days, three times on one",
         {{{"A"}, day(-2, 8)},
          {{"A"}, day(-2, 9)},
          {{"A"}, day(-2, 10)},
          {{"A"}, day(-4)},
          {{"A"}, day(-6)}},
         {},
         {},
         2,
         {}},
        {"four days but entered today", with(dailyA, {{{"A"}, day(0, 8)}}), {}, {}, 2, {}},
        {"four days but planned today", dailyA, {{{"A"}, day(0, 18)}}, {}, 2, {}},
        {"four days but dismissed today",
         with(dailyA,
              {{{"A"}, day(0, 8), Transaction::kExpense, Transaction::kClassRegistered, true}}),
         {},
         {},
         2,
         {}},
        {"four days but shown as planned", dailyA, {}, {{"A"}}, 2, {}},
        {"a midnight between two days counts for the earlier day",
         {{{"A"}, day(-2, 0)}, {{"A"}, day(-3)}, {{"A"}, day(-5)}, {{"A"}, day(-6)}},
         {},
         {},
         2,
         {}},
        {"an income counts like an expense",
         fourDays({"A"}, Transaction::kIncome),
         {},
         {},
         2,
         {"A"}},
        {"transfers never count", fourDays({"A"}, Transaction::kTransfer), {}, {}, 2, {}},
        {"opening balances never count",
         fourDays({"A"}, Transaction::kOpeningBalance),
         {},
         {},
         2,
         {}},
        {"imported transactions never count",
         fourDays({"A"}, Transaction::kExpense, Transaction::kClassImported),
         {},
         {},
         2,
         {}},
        {"deleted transactions never count",
         fourDays({"A"}, Transaction::kExpense, Transaction::kClassRegistered, true),
         {},
         {},
         2,
         {}},
        {"lines without a category never count", fourDays({""}), {}, {}, 2, {}},
        {"each of the last three weeks",
         {{{"A"}, weeksFrom(at.week, -3, kSuggestionDay)},
          {{"A"}, weeksFrom(at.week, -2, kSuggestionDay)},
          {{"A"}, weeksFrom(at.week, -1, kSuggestionDay)}},
         {},
         {},
         2,
         {"A"}},
        {"two of the last three weeks",
         {{{"A"}, weeksFrom(at.week, -3, kSuggestionDay)},
          {{"A"}, weeksFrom(at.week, -1, kSuggestionDay)}},
         {},
         {},
         2,
         {}},
        {"each of the last three weeks but entered this week",
         {{{"A"}, weeksFrom(at.week, -3, kSuggestionDay)},
          {{"A"}, weeksFrom(at.week, -2, kSuggestionDay)},
          {{"A"}, weeksFrom(at.week, -1, kSuggestionDay)},
          {{"A"}, plus(at.week, kHour)}},
         {},
         {},
         2,
         {}},
        {"each of the three fortnights before last week",
         {{{"A"}, weeksFrom(at.previousWeek, -6, kSuggestionDay)},
          {{"A"}, weeksFrom(at.previousWeek, -4, kSuggestionDay)},
          {{"A"}, weeksFrom(at.previousWeek, -2, kSuggestionDay)}},
         {},
         {},
         2,
         {"A"}},
        {"each of the last three months", monthlyA, {}, {}, 2, {"A"}},
        {"each of the last three months but entered this month",
         with(monthlyA, {{{"A"}, plus(at.month, 4 * kSuggestionDay)}}),
         {},
         {},
         2,
         {}},
        {"each of the last three months but planned this month",
         monthlyA,
         {{{"A"}, plus(at.month, 24 * kSuggestionDay)}},
         {},
         2,
         {}},
        {"each of the last three months but dismissed this month",
         with(monthlyA, {{{"A"},
                          plus(at.month, 4 * kSuggestionDay),
                          Transaction::kExpense,
                          Transaction::kClassRegistered,
                          true}}),
         {},
         {},
         2,
         {}},
        {"a limit of one takes the lower key", with(fourDays({"B"}), dailyA), {}, {}, 1, {"A"}},
        {"a limit of two takes both in key order",
         with(fourDays({"B"}), dailyA),
         {},
         {},
         2,
         {"A", "B"}},
        {"yesterday's phase comes before the daily one",
         with(dailyA, {{{"B"}, day(-1, 9)}, {{"B"}, day(-1, 15)}}),
         {},
         {},
         2,
         {"B", "A"}},
        {"a key taken yesterday is not taken again by a later phase",
         {{{"A"}, day(-1, 9)},
          {{"A"}, day(-1, 15)},
          {{"A"}, day(-2)},
          {{"A"}, day(-4)},
          {{"A"}, day(-6)}},
         {},
         {},
         2,
         {"A"}},
        {"a shown plan of another key leaves the key alone", dailyA, {}, {{"B"}}, 2, {"A"}},
    };

    // SetUp runs once for the whole table, so each case has to undo the previous one. Both tables
    // are emptied because the raw inserts fill them separately; leftover lines or transactions
    // would distort the next case's keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(exec("DELETE FROM `transactions`"), SQLITE_DONE);
        ASSERT_EQ(exec("DELETE FROM `splitTransaction`"), SQLITE_DONE);
        // The tables were emptied by plain SQL, so objects the provider still holds would no
        // longer match any row.
        provider->clearAllObjects();
        for (const Row& row : c.history) {
            store(row);
        }
        for (const Plan& plan : c.planned) {
            storePlan(plan.categories, plan.date);
        }
        TransactionLogic::TransactionList shown;
        for (const auto& categories : c.shown) {
            // Shown transactions are passed in but not stored. They can exclude a key only through
            // the argument, not through the logic's own lookup of plans.
            shown.push_back(withLines(testing::plannedSeries("shown", day(1), 0), categories));
        }
        // Set for every case, since the limit of the case before would otherwise still apply.
        provider->setRepeatTransactionsCount(c.limit);

        const TransactionLogic::TransactionList suggestions =
            transactions->frequentTransactionsExeptPlan(shown);

        // The comparison is ordered on purpose: phase order comes before key order. In the case
        // where B qualifies by yesterday and A by the daily phase, the result is B, A even though
        // A sorts first.
        EXPECT_EQ(keysOf(suggestions), c.expected);
        for (const auto& suggestion : suggestions) {
            EXPECT_EQ(suggestion->transactionClassType(), Transaction::kClassFrequent);
        }
    }
}

TEST_F(SuggestionTest, ACountOfZeroRunsNoStatement) {
    store({{"A"}, day(-1, 9)});
    store({{"A"}, day(-1, 15)});
    // The same history runs under both limits. The run with 2 yields one suggestion and some
    // reads, which proves that the silence of the run with 0 comes from the limit and not from an
    // empty history or an idle authorizer.
    for (int32_t limit : {0, 2}) {
        SCOPED_TRACE(limit);
        provider->setRepeatTransactionsCount(limit);
        TableReads reads;
        watchReads(&reads);
        const auto suggestions = transactions->frequentTransactionsExeptPlan({});
        // Removed before the checks and before reads goes out of scope at the end of the
        // iteration.
        watchReads(nullptr);
        EXPECT_EQ(suggestions.size(), limit == 0 ? 0u : 1u);
        EXPECT_EQ(reads.count == 0, limit == 0);
    }
}

// A suggestion is a new, unsaved copy of the key's latest transaction (today's when today has
// one). Paying it and deleting it again leaves the source and its rule as they were.
TEST_F(SuggestionTest, ASuggestionIsAFreshCopyThatLeavesItsSourceAlone) {
    // The three rows of key A carry the sums 5, 6 and 7, so the sum of the suggestion tells which
    // one was copied. Two yesterday against one today still leaves one to suggest.
    store({{"A"}, day(-1, 9)}, 5);
    store({{"A"}, day(-1, 15)}, 6);
    // Today's entry is the payment of a plan's occurrence, with a rule of its own.
    auto source = withLines(Transaction::create(), {"A"});
    // A fixed key, description, check number, plan link and rule give the source a value in each
    // field that the copy must clear or replace.
    source->setPrimaryKey("paid");
    source->setTransactionClassType(Transaction::kClassRegistered);
    source->setTransactionTypeIdentifier(Transaction::kExpense);
    source->setSum(7);
    source->setDescription("weekly shop");
    source->setCheckNumber("42");
    source->setDate(day(0, 8));
    source->setPlanPrimaryKey(std::string("plan"));
    source->setPlanDate(day(0, 8));
    auto rule = Periodicity::create();
    rule->setOnce();
    source->setPeriodicity(rule);
    ASSERT_TRUE(
        transactions
            ->addObject(source, {.perform = false, .sendICloud = false, .checkOpening = false})
            .ok());
    // Read back from the row, because the later check that the rule survives needs the key under
    // which it was actually stored.
    const std::string ruleKey = text(
        "SELECT `periodicityPrimaryKey` FROM `transactions` WHERE "
        "`primaryKey` = 'paid'");
    ASSERT_FALSE(ruleKey.empty());

    const auto suggestions = transactions->frequentTransactionsExeptPlan({});
    ASSERT_EQ(suggestions.size(), 1u);
    const auto suggestion = suggestions.front();
    EXPECT_NE(suggestion->primaryKey(), "paid");
    EXPECT_EQ(suggestion->transactionClassType(), Transaction::kClassFrequent);
    EXPECT_DOUBLE_EQ(suggestion->sum(), 7);
    EXPECT_EQ(suggestion->description(), "");
    EXPECT_EQ(suggestion->checkNumber(), "");
    EXPECT_FALSE(suggestion->planPrimaryKey());
    EXPECT_FALSE(suggestion->planDate());
    ASSERT_TRUE(suggestion->periodicity());
    // A rule of its own matters for the deletion below: if the copy shared the source's rule,
    // deleting the paid suggestion could take that rule along.
    EXPECT_NE(suggestion->periodicity()->primaryKey(), ruleKey);
    EXPECT_EQ(TransactionLogic::splitPrimaryKeyForTransaction(*suggestion), "A");
    // Class 5 marks a suggestion. Finding none in the table shows that making suggestions has
    // saved nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 5"), 0);

    ASSERT_TRUE(transactions->markAsPaidTransaction(suggestion, std::nullopt));
    // Paying turns the suggestion into a registered row under its own key. The plan link may be
    // null or empty, as both mean that there is none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" +
                    suggestion->primaryKey() +
                    "' AND `transactionClassType` = 0 AND "
                    "(`planPrimaryKey` IS NULL OR `planPrimaryKey` = '')"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
                    "'paid'"),
              1);
    ASSERT_TRUE(transactions->deleteTransaction(suggestion));
    // Work the deletion left on the main queue has to run first; otherwise the counts below could
    // pass before the source was touched.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + ruleKey + "'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
                    "'paid'"),
              1);
    // The count helper serves here to read a single integer, the unchanged sum of the source.
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'paid'"), 7);
}

TEST_F(SuggestionTest, CategorySetKeys) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> lines;
        std::optional<std::string> expected;
    };
    // The two empty outcomes differ. A single line with an empty category gives no key at all,
    // while several lines without any category give the empty string, because joining nothing
    // still yields a string. Plain comparison puts capitals first, so b, B, A becomes ABb.
    const std::vector<Case> cases = {
        {"no lines", {}, std::nullopt},
        {"one line", {"B"}, "B"},
        {"one line without a category", {std::nullopt}, std::nullopt},
        {"one line of the empty key", {""}, std::nullopt},
        {"lines sorted by plain comparison", {"b", "B", "A"}, "ABb"},
        {"a category twice", {"A", "A"}, "AA"},
        {"lines without a category are skipped", {"B", std::nullopt, "", "A"}, "AB"},
        {"several lines, none with a category", {std::nullopt, ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transaction = Transaction::create();
        transaction->setSplitArray({});
        for (const auto& key : c.lines) {
            transaction->addCategories(nullptr)->setCategoryPrimaryKey(key);
        }
        EXPECT_EQ(TransactionLogic::splitPrimaryKeyForTransaction(*transaction), c.expected);
    }
}

// Every statement includes its begin and leaves out its end, and only live registered
// expenses and incomes (deleted ones for the deleted statement) come back.
TEST_F(SuggestionTest, StatementsIncludeTheBeginAndLeaveOutTheEnd) {
    // Both bounds are exact midnights and rows are stored right on them. The row at begin must
    // come back, the one at end must not, and the C row one second before begin checks the lower
    // side.
    const fnd::Date begin = day(-3, 0);
    const fnd::Date end = day(-1, 0);
    const std::string atBegin = store({{"A"}, begin});
    store({{"B"}, end});
    store({{"C"}, plus(begin, -1)});
    store({{"C"}, day(-2), Transaction::kTransfer});
    const std::string deletedAtBegin =
        store({{"A"}, begin, Transaction::kIncome, Transaction::kClassRegistered, true});
    store({{"B"}, end, Transaction::kExpense, Transaction::kClassRegistered, true});

    const auto entries = transactions->frequentCategoryDateTransactionArray(begin, end, {}, {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].transaction, atBegin);
    EXPECT_EQ(entries[0].categoryPK, "A");
    EXPECT_EQ(entries[0].date, begin);
    EXPECT_EQ(transactions->frequentCategoryTransactionArray(begin, end, {}),
              std::vector<std::string>{"A"});
    EXPECT_EQ(testing::keysOfList(transactions->frequentTransactionsArray(begin, end, {})),
              std::vector<std::string>{atBegin});
    EXPECT_EQ(testing::keysOfList(transactions->getDeletedFrequentTransactionsFrom(begin, end)),
              std::vector<std::string>{deletedAtBegin});
    // Excluded and present keys leave the history.
    EXPECT_TRUE(transactions->frequentCategoryDateTransactionArray(begin, end, {"A"}, {}).empty());
    EXPECT_TRUE(transactions->frequentCategoryDateTransactionArray(begin, end, {}, {"A"}).empty());
    EXPECT_TRUE(transactions->frequentTransactionsArray(begin, end, {"A"}).empty());
    // Without an end the history runs to the start of tomorrow.
    EXPECT_EQ(transactions->frequentCategoryTransactionArray(begin, {}),
              (std::vector<std::string>{"A", "B"}));
}

TEST_F(SuggestionTest, WindowCountsKeepTheLatestTransactionOfAKey) {
    // Three daily windows ending at today's start: days -3, -2 and -1.
    store({{"A"}, day(-3, 8)});
    store({{"A"}, day(-3, 9)});
    store({{"B"}, day(-3, 10)});
    store({{"B"}, day(-2, 0)});  // the boundary of the windows of days -3 and -2
    const std::string latest = store({{"A"}, day(-1, 23)});
    store({{"C"}, day(-4)});    // before the first window
    store({{"C"}, day(0, 0)});  // at the anchor, outside the span

    const auto counts =
        transactions->frequentPreviousPeriodArray(day(0, 0), fnd::CalendarUnitDay, 1, {}, {}, 3);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts.at("A").count, 2);
    // The transaction that stands for a key is the one of 23:00 yesterday, not the first one
    // found.
    EXPECT_EQ(counts.at("A").transaction, latest);
    EXPECT_EQ(counts.at("B").count, 1);
    EXPECT_TRUE(
        transactions->frequentPreviousPeriodArray(day(0, 0), fnd::CalendarUnitDay, 1, {}, {}, 0)
            .empty());
}

TEST_F(SuggestionTest, PlannedKeysOfAPeriodCountEachCategoryOnce) {
    // The doubled A collapses here and the key is AB, unlike the history keys, where the same
    // lines would give AAB. Together with the next plan and the dismissed A this makes one AB and
    // two A. The dismissed transfer adds nothing, and the plan for C is three days ahead, so only
    // the month sees it.
    storePlan({"B", "A", "A"}, day(0, 18));
    storePlan({"A"}, day(0, 19));
    store({{"A"}, day(0, 8), Transaction::kExpense, Transaction::kClassRegistered, true});
    store({{"C"}, day(0, 9), Transaction::kTransfer, Transaction::kClassRegistered, true});
    storePlan({"C"}, day(3, 9));

    const auto hourly = transactions->frequentPlannedCategoryTransactionDictionaryForHourly();
    EXPECT_EQ(hourly, (std::map<std::string, int64_t>{{"AB", 1}, {"A", 2}}));
    // Sorted before comparing, so that these checks do not depend on the order in which plans and
    // dismissed suggestions are gathered.
    auto sorted = [](std::vector<std::string> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    EXPECT_EQ(sorted(transactions->frequentPlannedCategoryTransactionArrayForPeriod(1, {})),
              (std::vector<std::string>{"A", "A", "AB"}));
    // A key that is already present removes both of its entries, not just one.
    EXPECT_EQ(sorted(transactions->frequentPlannedCategoryTransactionArrayForPeriod(1, {"A"})),
              std::vector<std::string>{"AB"});
    EXPECT_EQ(sorted(transactions->frequentPlannedCategoryTransactionArrayForPeriod(4, {})),
              (std::vector<std::string>{"A", "A", "AB", "C"}));
    // Type 5 lies outside the known periods and yields an empty list.
    EXPECT_TRUE(transactions->frequentPlannedCategoryTransactionArrayForPeriod(5, {}).empty());
}

TEST_F(SuggestionTest, FurtherCountingOperations) {
    // Weekly periods ending at today's start: the three before it.
    const fnd::Date anchor = day(0, 0);
    // The periods run over days -21 to -14, -14 to -7 and -7 to 0 and hold one, one and two rows
    // of A. The sum is 4, because this operation counts transactions; counting windows, as
    // frequentPreviousPeriodArray does, would give 3. B is left out by the exclusion list.
    store({{"A"}, day(-20)});
    store({{"A"}, day(-12)});
    store({{"A"}, day(-5)});
    store({{"A"}, day(-4)});
    store({{"B"}, day(-3)});
    store({{"C"}, day(-30)});  // before the first period
    const auto counts =
        transactions->dictionaryCategoryCountFrom(anchor, {"B"}, 3, fnd::CalendarUnitWeekOfYear, 1);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.at("A").count, 4);
    ASSERT_TRUE(counts.at("A").transaction);
    EXPECT_EQ(counts.at("A").transaction->date().value_or(fnd::Date()), day(-4));

    auto withKey = [&](const std::vector<std::string>& categories) {
        return withLines(Transaction::create(), categories);
    };
    const TransactionLogic::TransactionList list = {withKey({"B"}), withKey({}), withKey({"A"}),
                                                    withKey({"B"})};
    // B is passed as the exception and is still returned, in first-seen order; the transaction
    // without lines has no key and is skipped.
    EXPECT_EQ(TransactionLogic::arrayCategoryPrimaryKeyFromTransactionArray(list, {"B"}),
              (std::vector<std::string>{"B", "A"}));
    const auto folded = TransactionLogic::dictionaryCategoryCountForArray(list, {"A"});
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded.at("B").count, 2);
    // Compared by pointer: the fourth element replaces the first as the one standing for B.
    EXPECT_EQ(folded.at("B").transaction, list[3]);

    auto dated = Transaction::create();
    dated->setDate(testing::utcDate(2024, 1, 31, 10));
    struct Case {
        int64_t period;
        fnd::Date expected;
    };
    // 31 January shows the clamping of the month step: February 2024 ends on the 29th, so that is
    // the result. Period 9 is unknown and leaves the date as it was.
    for (const Case& c : std::vector<Case>{{0, testing::utcDate(2024, 1, 31, 11)},
                                           {1, testing::utcDate(2024, 2, 1, 10)},
                                           {2, testing::utcDate(2024, 2, 7, 10)},
                                           {3, testing::utcDate(2024, 2, 14, 10)},
                                           {4, testing::utcDate(2024, 2, 29, 10)},
                                           {9, testing::utcDate(2024, 1, 31, 10)}}) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(TransactionLogic::dateForFrequentTransaction(*dated, c.period), c.expected);
    }
    dated->setDate(std::nullopt);
    EXPECT_FALSE(TransactionLogic::dateForFrequentTransaction(*dated, 1));
}

// A statement that cannot be prepared contributes no rows: the phases go on, nothing is
// suggested and no statement stays open.
TEST_F(SuggestionTest, RefusedReadsSuggestNothingAndLeaveNoStatementOpen) {
    // Four different days, just enough for the daily phase to suggest A while reads are allowed.
    for (int offset : {-2, -3, -4, -5}) {
        store({{"A"}, day(offset)});
    }
    // The first run fills the provider's cache of reusable statements.
    ASSERT_EQ(keysOf(transactions->frequentTransactionsExeptPlan({})),
              std::vector<std::string>{"A"});
    // Taken after the first run, so that the cached statements belong to the baseline. The second
    // run then shows that a normal pass leaves the number unchanged.
    const size_t open = provider->statementArray().size();
    ASSERT_EQ(keysOf(transactions->frequentTransactionsExeptPlan({})),
              std::vector<std::string>{"A"});
    EXPECT_EQ(provider->statementArray().size(), open);

    TableReads reads;
    reads.refuse = true;
    watchReads(&reads);
    const auto suggestions = transactions->frequentTransactionsExeptPlan({});
    watchReads(nullptr);
    EXPECT_TRUE(suggestions.empty());
    // Proves that the refusal was really met. Without it, an empty result could also mean that
    // nothing was asked of the history tables.
    EXPECT_GT(reads.count, 0);
    EXPECT_EQ(provider->statementArray().size(), open);
}

// Suggestions never wait for the planner lists' lock: their statements must not run under it,
// since writers take it while their savepoint holds the connection.
TEST_F(SuggestionTest, SuggestionsDoNotWaitForThePlannerListsLock) {
    for (int offset : {-2, -3, -4, -5}) {
        store({{"A"}, day(offset)});
    }
    // The mutex is recursive, so a call on this thread would simply take it again and prove
    // nothing. The suggestions therefore run on another thread while this one holds the lock.
    std::unique_lock<std::recursive_mutex> held(transactions->getTransactionLock());
    auto result = std::async(std::launch::async,
                             [&] { return transactions->frequentTransactionsExeptPlan({}); });
    // The wait is bounded, so a run that blocks on the lock becomes a failed expectation instead
    // of a hanging test.
    const bool finished = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released before the result is fetched: get, like the destructor of a future from std::async,
    // waits for the task, and a task blocked on this lock would never end.
    held.unlock();
    EXPECT_TRUE(finished);
    EXPECT_EQ(keysOf(result.get()), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace orv
