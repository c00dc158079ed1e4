#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/transactions/PlannedOccurrenceViews.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ReportEngineTest;
using View = TransactionLogic::OccurrenceView;

// The planned report over the fixture ledger's plans and series of every kind of repetition,
// from today (15 February 2024) to 1 March 2025: the views must show what the full records of
// the same occurrences show.
class PlannedOccurrencesTest : public ReportEngineTest {
protected:
    void SetUp() override {
        ReportEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        settings()->setPlanTransactionsReportPeriodType(0);
        settings()->setPlanTransactionsReportCustomBeginDate(utc(2024, 2, 1));
        settings()->setPlanTransactionsReportCustomEndDate(utc(2025, 3, 1));
        const ReportParameters parameters = engine->plannedReportParameters();
        ASSERT_TRUE(parameters.beginDate && parameters.endDate);
        end = *parameters.endDate;

        plan("DAILY", Transaction::kExpense, "cash", utc(2024, 2, 10, 8), 1, 1, {},
             {{"food", 4.5}});
        plan("FORTNIGHT", Transaction::kIncome, "cash", utc(2024, 1, 3, 9), 2, 2, utc(2024, 6, 1),
             {{"salary", 250}});
        plan("MONTH-END", Transaction::kExpense, "bank", utc(2024, 1, 31, 9), 4, 1, {},
             {{"rent", 700}});
        plan("LEAP-DAY", Transaction::kIncome, "cash", utc(2024, 2, 29, 10), 5, 1, {},
             {{"gifts", 40}});
        plan("SPLIT", Transaction::kExpense, "bank", utc(2024, 2, 12, 18), 2, 1, utc(2024, 9, 30),
             {{"food", 10}, {"coffee", 12.5}, {"", 7.5}});
        auto fx = plan("FX", Transaction::kTransfer, "cash", utc(2024, 1, 20, 7), 4, 1, {}, {});
        ASSERT_TRUE(fx);
        // The last moment of the period is in it; a second later is not.
        plan("AT-END", Transaction::kExpense, "cash", end, 0, 1, {}, {{"rent", 5}});
        plan("AFTER-END", Transaction::kExpense, "cash", end.addingTimeInterval(1), 0, 1, {},
             {{"rent", 6}});

        // One daily date deleted, one paid: the series leaves both out.
        executeSQL(
            "INSERT INTO transactions (primaryKey, transactionClassType, date, "
            "planPrimaryKey, planDate, isDeleted) VALUES ('DAILY.deleted', 1, " +
            std::to_string(int64_t(deleted.timeIntervalSince1970())) + ", 'DAILY', " +
            std::to_string(int64_t(deleted.timeIntervalSince1970())) + ", 1)");
        for (const auto& occurrence : engine->dataForPlannedTransactions()) {
            if (occurrence->primaryKey() == "DAILY." + OVDateTexts::GMTDateString(paid)) {
                ASSERT_TRUE(transactions->markAsPaidTransaction(occurrence, paid));
            }
        }
    }

    // A plan stored as a user makes it: `type` 0 once only, 1 daily, 2 weekly, 4 monthly,
    // 5 yearly, every `every` of them, to `until` when given; a transfer goes from the EUR
    // account to the USD one, 100 EUR for 110 USD.
    std::shared_ptr<Transaction> plan(const std::string& key, int32_t kind,
                                      const std::string& account, fnd::Date first, int64_t type,
                                      int32_t every, std::optional<fnd::Date> until,
                                      const std::vector<std::pair<std::string, double>>& lines) {
        auto record = Transaction::create();
        record->setPrimaryKey(key);
        record->setTransactionClassType(Transaction::kClassPlanned);
        record->setTransactionTypeIdentifier(kind);
        record->setDate(first);
        record->setCashFlow(balance(account));
        double total = 0;
        Transaction::SplitList split;
        for (const auto& [category, amount] : lines) {
            auto line = SplitTransaction::create();
            line->setSum(amount);
            if (!category.empty()) {
                line->setCategory(std::dynamic_pointer_cast<Categories>(
                    provider->getLogicForType("Categories")->getObject(category)));
            }
            split.push_back(line);
            total += amount;
        }
        record->setSplitArray(split);
        record->setSum(total);
        if (kind == Transaction::kTransfer) {
            record->setSum(100);
            record->setSecondCashFlow(balance("bank"));
            record->setSecondSum(110);
        }
        auto rule = Periodicity::create();
        rule->setPeriodicityType(type);
        rule->setCount(every);
        if (until) {
            rule->setEndDate(*until);
        }
        record->setPeriodicity(rule);
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        EXPECT_TRUE(transactions->addTransaction(record, flags).ok()) << key;
        return record;
    }
    std::shared_ptr<Balance> balance(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(
            provider->getLogicForType("Balance")->getObject(key));
    }
    void executeSQL(const std::string& sql) {
        ASSERT_EQ(provider->executeSQL(sql), SQLITE_DONE) << sql;
    }

    // What a report row shows of a record, and of a view through the record it reads.
    static std::string shown(const std::string& key, fnd::Date date, const Transaction& record) {
        std::string row = key + "@" + std::to_string(int64_t(date.timeIntervalSince1970())) +
                          " type " + std::to_string(record.transactionTypeIdentifier()) + " " +
                          std::to_string(record.sum()) + " " + record.cashFlowPrimaryKey() + ">" +
                          record.secondCashFlowPrimaryKey() + " " +
                          std::to_string(record.secondSum()) + " payee " +
                          record.payeePrimaryKey() + " lines";
        for (const auto& line : record.splitArray()) {
            row +=
                " " + line->categoryPrimaryKey().value_or("") + "=" + std::to_string(line->sum());
        }
        return row;
    }
    // Signed totals per month ("yyyy-MM"), income positive; transfers count nothing.
    using Totals = std::map<std::string, double>;
    static void addTo(Totals& totals, fnd::Date date, const Transaction& record) {
        const int32_t kind = record.transactionTypeIdentifier();
        const double sign = kind == Transaction::kIncome    ? 1
                            : kind == Transaction::kExpense ? -1
                                                            : 0;
        totals[OVDateTexts::GMTDateString(date).substr(0, 6)] += sign * record.sum();
    }

    // Per daily or weekly series master "key|dates|total": its dates stepped by whole days or
    // weeks from its first date (the fixture runs in UTC), kept from the period's start to its
    // end and before the rule's end date, less the dates stored rows hold; by plain SQL.
    std::vector<std::string> seriesFiguresInSQL() {
        const ReportParameters parameters = engine->plannedReportParameters();
        EXPECT_TRUE(parameters.beginDate && parameters.endDate);
        const auto seconds = [](fnd::Date date) {
            return fnd::Value(int64_t(date.timeIntervalSince1970()));
        };
        return rowsOf(
            "WITH RECURSIVE d(k, at, step, until, amount) AS ("
            "SELECT t.primaryKey, t.date, p.count * (CASE p.periodicityType WHEN 1 THEN 86400 "
            "ELSE 604800 END), p.endDate, t.sum FROM transactions t JOIN periodicity p ON "
            "p.primaryKey = t.periodicityPrimaryKey WHERE t.isDeleted = 0 AND "
            "t.transactionClassType IN (1, 2) AND IFNULL(t.planPrimaryKey, '') = '' AND "
            "p.periodicityType IN (1, 2) "
            "UNION ALL SELECT k, at + step, step, until, amount FROM d WHERE at + step <= ?2) "
            "SELECT k, COUNT(*), printf('%.2f', SUM(amount)) FROM d WHERE at >= ?1 AND at <= ?2 "
            "AND (IFNULL(until, 0) = 0 OR at < until) AND NOT EXISTS (SELECT 1 FROM "
            "transactions s WHERE s.planPrimaryKey = d.k AND s.planDate = d.at) GROUP BY k "
            "ORDER BY k",
            {seconds(parameters.beginDate.value_or(fnd::Date())),
             seconds(parameters.endDate.value_or(fnd::Date()))});
    }
    // Per master: how many dates, and their total.
    using SeriesFigures = std::map<std::string, std::pair<int, double>>;
    static std::vector<std::string> figureRows(const SeriesFigures& listed) {
        std::vector<std::string> rows;
        for (const auto& [master, figures] : listed) {
            char total[32];
            std::snprintf(total, sizeof total, "%.2f", figures.second);
            rows.push_back(master + "|" + std::to_string(figures.first) + "|" + total);
        }
        return rows;
    }
    // The daily and weekly series of the views, as seriesFiguresInSQL reckons them.
    static std::vector<std::string> seriesFiguresOf(const std::vector<View>& views) {
        SeriesFigures listed;
        for (const View& view : views) {
            const auto rule = view.record->periodicity();
            if (view.generated && rule &&
                (rule->periodicityType() == 1 || rule->periodicityType() == 2)) {
                listed[view.record->primaryKey()].first += 1;
                listed[view.record->primaryKey()].second += view.record->sum();
            }
        }
        return figureRows(listed);
    }

    // Every stored column of the record, of its rule and of its split lines (in their order),
    // as the statements writing them would bind them: each "column=value".
    static std::vector<std::string> storedColumnsOf(const Transaction& record) {
        static const StoredColumns ruleColumns = StoredColumns::of<Periodicity>("periodicity");
        static const StoredColumns lineColumns =
            StoredColumns::of<SplitTransaction>("splitTransaction");
        std::vector<std::string> columns;
        const auto add = [&](const std::string& prefix, const StoredColumns& stored,
                             const fnd::Object& object) {
            const std::vector<fnd::Value> values = stored.insertValues(object);
            for (size_t i = 0; i < values.size(); ++i) {
                columns.push_back(prefix + stored.names()[i] + "=" + values[i].description());
            }
        };
        add("", TransactionLogic::storedColumns(), record);
        if (const auto rule = record.periodicity()) {
            add("rule.", ruleColumns, *rule);
        }
        for (size_t i = 0; i < record.splitArray().size(); ++i) {
            add("line" + std::to_string(i) + ".", lineColumns, *record.splitArray()[i]);
        }
        return columns;
    }

    std::shared_ptr<TransactionLogic> transactions;
    fnd::Date end;
    const fnd::Date deleted = utc(2024, 2, 20, 8);
    const fnd::Date paid = utc(2024, 2, 17, 8);
};

TEST_F(PlannedOccurrencesTest, ViewsShowWhatTheFullRecordsShow) {
    const auto records = engine->dataForPlannedTransactions();
    const std::vector<View> views = engine->dataForPlannedOccurrences();
    std::vector<std::string> fromRecords;
    std::vector<std::string> fromViews;
    Totals recordTotals;
    Totals viewTotals;
    for (const auto& record : records) {
        fromRecords.push_back(shown(record->primaryKey(), *record->date(), *record));
        addTo(recordTotals, *record->date(), *record);
    }
    for (const View& view : views) {
        ASSERT_TRUE(view.record);
        fromViews.push_back(shown(view.key, view.date, *view.record));
        addTo(viewTotals, view.date, *view.record);
    }
    EXPECT_EQ(fromViews, fromRecords);
    EXPECT_EQ(viewTotals, recordTotals);
    // Every kind of series is listed (and the last moment of the period with it).
    for (const char* key :
         {"DAILY.", "FORTNIGHT.", "MONTH-END.", "LEAP-DAY.", "SPLIT.", "FX.", "MONTHLY."}) {
        EXPECT_TRUE(std::any_of(views.begin(), views.end(), [&](const View& view) {
            return view.key.starts_with(key);
        })) << key;
    }
    // A generated view is keyed as its full record is: the master's key and the day.
    for (const View& view : views) {
        if (view.generated) {
            EXPECT_EQ(view.record->primaryKey() + "." + OVDateTexts::GMTDateString(view.date),
                      view.key);
        }
    }
}

TEST_F(PlannedOccurrencesTest, DatesAreTheSeriesDatesInThePeriodButTheStoredOnes) {
    const std::vector<View> views = engine->dataForPlannedOccurrences();
    const auto datesOf = [&](const std::string& master) {
        std::vector<int64_t> dates;
        for (const View& view : views) {
            if (view.generated && view.record->primaryKey() == master) {
                dates.push_back(int64_t(view.date.timeIntervalSince1970()));
            }
        }
        return dates;
    };
    // Daily from today to the period's last day (UTC: every day is 86,400 s), the deleted and
    // the paid date left out.
    std::vector<int64_t> daily;
    for (fnd::Date at = utc(2024, 2, 15, 8); at <= end; at = at.addingTimeInterval(86400)) {
        if (at != deleted && at != paid) {
            daily.push_back(int64_t(at.timeIntervalSince1970()));
        }
    }
    EXPECT_EQ(daily.back(), int64_t(utc(2025, 3, 1, 8).timeIntervalSince1970()));
    EXPECT_EQ(datesOf("DAILY"), daily);
    // Every second week from 3 January, ending 1 June (not included).
    std::vector<int64_t> fortnight;
    for (fnd::Date at = utc(2024, 1, 3, 9); at < utc(2024, 6, 1);
         at = at.addingTimeInterval(14 * 86400)) {
        if (at >= utc(2024, 2, 15)) {
            fortnight.push_back(int64_t(at.timeIntervalSince1970()));
        }
    }
    EXPECT_EQ(datesOf("FORTNIGHT"), fortnight);
    const auto at = [](fnd::Date date) { return int64_t(date.timeIntervalSince1970()); };
    EXPECT_EQ(datesOf("MONTH-END"),
              (std::vector<int64_t>{
                  at(utc(2024, 2, 29, 9)), at(utc(2024, 3, 31, 9)), at(utc(2024, 4, 30, 9)),
                  at(utc(2024, 5, 31, 9)), at(utc(2024, 6, 30, 9)), at(utc(2024, 7, 31, 9)),
                  at(utc(2024, 8, 31, 9)), at(utc(2024, 9, 30, 9)), at(utc(2024, 10, 31, 9)),
                  at(utc(2024, 11, 30, 9)), at(utc(2024, 12, 31, 9)), at(utc(2025, 1, 31, 9)),
                  at(utc(2025, 2, 28, 9))}));

    // The stored rows of the period, once-only plans and the paid date's own row aside, are
    // the plain SELECT's: the last moment of the period in, a second later out.
    std::vector<std::string> stored;
    for (const View& view : views) {
        if (!view.generated) {
            stored.push_back(view.key);
        }
    }
    EXPECT_EQ(stored, rowsOf("SELECT t.primaryKey FROM transactions t JOIN periodicity p ON "
                             "p.primaryKey = t.periodicityPrimaryKey WHERE t.isDeleted = 0 AND "
                             "t.transactionClassType IN (1, 2) AND p.periodicityType = 0 AND "
                             "t.date >= ? AND t.date <= ? ORDER BY t.date, t.primaryKey",
                             {fnd::Value(int64_t(utc(2024, 2, 15).timeIntervalSince1970())),
                              fnd::Value(int64_t(end.timeIntervalSince1970()))}));
    EXPECT_EQ(stored.back(), "AT-END");
}

// The list takes its records from the object cache where it holds them and reads the others
// whole: made with every record cached, with none, or with one, it shows the same rows, and the
// records it read are cached for the next list.
TEST_F(PlannedOccurrencesTest, TheListIsTheSameWhetherItsRecordsAreCachedOrNot) {
    const auto listed = [&] {
        std::vector<std::string> rows;
        for (const View& view : engine->dataForPlannedOccurrences()) {
            rows.push_back(shown(view.key, view.date, *view.record));
        }
        return rows;
    };
    const auto recordOf = [&](const std::string& master) {
        for (const View& view : engine->dataForPlannedOccurrences()) {
            if (view.record->primaryKey() == master) {
                return view.record;
            }
        }
        return std::shared_ptr<const Transaction>();
    };
    const std::vector<std::string> cached = listed();
    ASSERT_GE(cached.size(), 400u);

    provider->clearAllObjects();
    EXPECT_EQ(listed(), cached);
    // Read once, a record is the cache's from then on.
    EXPECT_EQ(recordOf("FORTNIGHT"), recordOf("FORTNIGHT"));

    provider->clearAllObjects();
    auto alone = provider->getLogicForType("Transaction")->getObject("SPLIT");
    ASSERT_TRUE(alone);
    ASSERT_EQ(provider->getObject("SPLIT", "Transaction"), alone);
    EXPECT_EQ(listed(), cached);
    EXPECT_EQ(recordOf("SPLIT"), alone);

    // The full records of the list read the same selection.
    provider->clearAllObjects();
    std::vector<std::string> fromRecords;
    for (const auto& record : engine->dataForPlannedTransactions()) {
        fromRecords.push_back(shown(record->primaryKey(), *record->date(), *record));
    }
    EXPECT_EQ(fromRecords, cached);
}

// A series the list reads itself (not from the object cache) has the record a read of its row
// alone makes: every stored column, its rule and its split lines.
TEST_F(PlannedOccurrencesTest, ASeriesReadForTheListIsItsRowAsAReadAloneMakesIt) {
    executeSQL(
        "UPDATE transactions SET description = 'rent, top floor', checkNumber = '0017', "
        "isCleared = 0, userId = 'user-b', importId = 'bank-1', interest = 1.25, principal = 2.5, "
        "extraPayment = 0.75 WHERE primaryKey = 'MONTH-END'");
    // The lines' positions the reverse of the order they were stored in.
    executeSQL(
        "UPDATE splitTransaction SET `index` = 100 - rowid WHERE transactionsPrimaryKey = "
        "'SPLIT'");
    provider->clearAllObjects();
    std::map<std::string, std::shared_ptr<const Transaction>> listed;
    for (const View& view : engine->dataForPlannedOccurrences()) {
        listed.emplace(view.record->primaryKey(), view.record);
    }
    ASSERT_TRUE(listed.count("MONTH-END") && listed.count("SPLIT") && listed.count("FX"));
    provider->clearAllObjects();
    for (const auto& [key, record] : listed) {
        SCOPED_TRACE(key);
        const auto alone = transactions->getObjectFromBase(key);
        ASSERT_TRUE(alone);
        EXPECT_EQ(record->jsonObject(), alone->jsonObject());
        EXPECT_EQ(record->transactionTypeIdentifier(), alone->transactionTypeIdentifier());
        EXPECT_EQ(record->date(), alone->date());
        EXPECT_EQ(record->description(), alone->description());
        EXPECT_EQ(record->checkNumber(), alone->checkNumber());
        EXPECT_EQ(record->isCleared(), alone->isCleared());
        const auto rule = record->periodicity();
        const auto ruleAlone = transactions->getObjectFromBase(key)->periodicity();
        ASSERT_TRUE(rule && ruleAlone);
        EXPECT_EQ(rule->primaryKey(), record->periodicityPrimaryKey());
        EXPECT_EQ(rule->periodicityType(), ruleAlone->periodicityType());
        EXPECT_EQ(rule->count(), ruleAlone->count());
        EXPECT_EQ(rule->isCustom(), ruleAlone->isCustom());
        EXPECT_EQ(rule->endDate(), ruleAlone->endDate());
        std::vector<std::string> lines;
        std::vector<std::string> linesAlone;
        for (const auto& line : record->splitArray()) {
            lines.push_back(line->primaryKey() + " " + line->categoryPrimaryKey().value_or("-") +
                            " " + std::to_string(line->sum()) + " " +
                            std::to_string(line->index()));
        }
        for (const auto& line : alone->splitArray()) {
            linesAlone.push_back(line->primaryKey() + " " +
                                 line->categoryPrimaryKey().value_or("-") + " " +
                                 std::to_string(line->sum()) + " " +
                                 std::to_string(line->index()));
        }
        EXPECT_EQ(lines, linesAlone);
        EXPECT_EQ(storedColumnsOf(*record), storedColumnsOf(*alone));
    }
    EXPECT_EQ(listed.at("MONTH-END")->description(), "rent, top floor");
    EXPECT_EQ(listed.at("SPLIT")->splitArray().size(), 3u);
}

// The list's amounts per daily and weekly series are what plain SQL over the same rows gives:
// the series' dates stepped from each master's first date by whole days or weeks (the fixture
// runs in UTC), kept from the period's start to its end and before the rule's end date, less
// the dates stored rows hold (the paid and the deleted one).
TEST_F(PlannedOccurrencesTest, DailyAndWeeklyTotalsAreThoseOfTheSeriesDatesInSQL) {
    const std::vector<std::string> expected = seriesFiguresInSQL();
    ASSERT_GE(expected.size(), 3u) << "the daily, fortnightly and weekly split series";

    std::map<std::string, std::pair<int, double>> listed;
    for (const auto& record : engine->dataForPlannedTransactions()) {
        const std::string master = record->planPrimaryKey().value_or("");
        const auto rule = record->periodicity();
        if (record->isOccurrence() && rule &&
            (rule->periodicityType() == 1 || rule->periodicityType() == 2)) {
            listed[master].first += 1;
            listed[master].second += record->sum();
        }
    }
    EXPECT_EQ(figureRows(listed), expected);
}

// The list keeps its series from one call to the next; a write made between two lists, by
// this connection or another one, shows in the second as it does in a list that kept nothing,
// and its daily and weekly series add up as plain SQL over the rows then stored reckons them.
class PlannedOccurrencesWriteTest : public PlannedOccurrencesTest {
protected:
    // Every row of the list as shown, sorted.
    static std::vector<std::string> shownRows(const std::vector<View>& views) {
        std::vector<std::string> rows;
        for (const View& view : views) {
            rows.push_back(shown(view.key, view.date, *view.record) +
                           (view.generated ? " generated" : ""));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The list made with nothing kept from before.
    std::vector<View> listedAfresh() {
        const ReportParameters parameters = engine->plannedReportParameters();
        PlannedOccurrenceViews fresh;
        return fresh.views(
            *transactions,
            parameters.filter({Transaction::kClassPlanned, Transaction::kClassAutomatic}, false),
            *parameters.beginDate, *parameters.endDate);
    }
    // SQL run by a second connection to the profile's file, committed when it returns.
    void otherConnection(const std::string& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(provider->databasePath()->c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
        sqlite3_close(other);
    }
    TransactionChangeFlags quietFlags() const {
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        return flags;
    }
    static std::string at(fnd::Date date) {
        return std::to_string(int64_t(date.timeIntervalSince1970()));
    }
};

TEST_F(PlannedOccurrencesWriteTest, ASecondListShowsEveryWriteMadeBetweenTheTwo) {
    struct Write {
        const char* what;
        std::function<void()> apply;
        // What the second list shows of the write, as a key listed or no longer listed; with
        // `amount`, a row of that key at that amount; with `lineSum`, a row of that key with a
        // split line of that amount.
        std::string key;
        bool listed;
        double amount = 0;
        double lineSum = 0;
    };
    const std::vector<Write> writes = {
        {"a series' rule edited through the logic (every second day)",
         [this] {
             auto daily = transactions->getTransaction("DAILY");
             ASSERT_TRUE(daily && daily->periodicity());
             daily->periodicity()->setCount(2);
             ASSERT_TRUE(transactions->editTransaction(daily, quietFlags()).ok());
         },
         "DAILY.20240215", false},
        {"a series' amount edited through the logic",
         [this] {
             auto fortnight = transactions->getTransaction("FORTNIGHT");
             ASSERT_TRUE(fortnight);
             fortnight->setSum(300);
             ASSERT_TRUE(transactions->editTransaction(fortnight, quietFlags()).ok());
         },
         "FORTNIGHT.20240228", true, 300},
        {"a date paid through the logic",
         [this] {
             const fnd::Date date = utc(2024, 2, 28, 9);
             for (const auto& occurrence : engine->dataForPlannedTransactions()) {
                 if (occurrence->primaryKey() == "FORTNIGHT.20240228") {
                     ASSERT_TRUE(transactions->markAsPaidTransaction(occurrence, date));
                     return;
                 }
             }
             ADD_FAILURE() << "no occurrence on 28 February";
         },
         "FORTNIGHT.20240228", false},
        {"a series deleted through the logic",
         [this] {
             auto split = transactions->getTransaction("SPLIT");
             ASSERT_TRUE(split);
             ASSERT_TRUE(transactions->deleteTransaction(split, quietFlags()).ok());
         },
         "SPLIT.20240226", false},
        {"a date paid by another connection",
         [this] {
             otherConnection(
                 "INSERT INTO transactions (primaryKey, transactionClassType, date, sum, "
                 "planPrimaryKey, planDate) VALUES ('FORTNIGHT.paid', 0, " +
                 at(utc(2024, 2, 28, 9)) + ", 250, 'FORTNIGHT', " + at(utc(2024, 2, 28, 9)) +
                 ")");
         },
         "FORTNIGHT.20240228", false},
        {"a series added by another connection",
         [this] {
             otherConnection(
                 "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, endDate) "
                 "VALUES ('OTHER-RULE', 2, 0, 1, 0); INSERT INTO transactions (primaryKey, sum, "
                 "date, transactionType, cashFlowPrimaryKey, transactionClassType, "
                 "periodicityPrimaryKey) VALUES ('OTHER', 12, " +
                 at(utc(2024, 2, 16, 10)) +
                 ", 1, 'cash', 1, 'OTHER-RULE'); INSERT INTO splitTransaction (primaryKey, "
                 "transactionsPrimaryKey, categoryPrimaryKey, sum) VALUES ('OTHER-LINE', "
                 "'OTHER', 'food', 12)");
         },
         "OTHER.20240223", true},
        {"a series' split lines edited through the logic",
         [this] {
             auto split = transactions->getTransaction("SPLIT");
             ASSERT_TRUE(split && split->splitArray().size() == 3);
             split->splitArray()[1]->setSum(11);
             split->setSum(29);
             ASSERT_TRUE(transactions->editTransaction(split, quietFlags()).ok());
         },
         "SPLIT.20240226", true, 29, 11},
        // The ones below change rows under records the object cache holds, which a profile
        // opened again reads afresh: so does the list, once the object cache lets go of them.
        {"a split line's amount changed by another connection",
         [this] {
             otherConnection(
                 "UPDATE splitTransaction SET sum = 13 WHERE transactionsPrimaryKey = 'SPLIT' AND "
                 "categoryPrimaryKey = 'coffee'");
             provider->clearAllObjects();
         },
         "SPLIT.20240226", true, 0, 13},
        {"a split line added by this connection's own SQL",
         [this] {
             executeSQL(
                 "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                 "categoryPrimaryKey, sum, `index`) VALUES ('SPLIT-FOURTH', 'SPLIT', 'rent', "
                 "2.25, 3)");
             provider->clearAllObjects();
         },
         "SPLIT.20240226", true, 0, 2.25},
        {"a series' rule changed by another connection",
         [this] {
             otherConnection(
                 "UPDATE periodicity SET count = 3 WHERE primaryKey = (SELECT "
                 "periodicityPrimaryKey FROM transactions WHERE primaryKey = 'DAILY')");
             provider->clearAllObjects();
         },
         "DAILY.20240215", false},
        {"a series' rule changed by this connection's own SQL",
         [this] {
             executeSQL(
                 "UPDATE periodicity SET periodicityType = 2 WHERE primaryKey = (SELECT "
                 "periodicityPrimaryKey FROM transactions WHERE primaryKey = 'DAILY')");
             provider->clearAllObjects();
         },
         "DAILY.20240215", false},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        // A fresh profile for each write.
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const auto hasKey = [&](const std::vector<View>& views) {
            return std::any_of(views.begin(), views.end(), [&](const View& view) {
                const auto& lines = view.record->splitArray();
                return view.key == write.key &&
                       (write.amount == 0 || view.record->sum() == write.amount) &&
                       (write.lineSum == 0 ||
                        std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
                            return line->sum() == write.lineSum;
                        }));
            });
        };
        const std::vector<View> first = engine->dataForPlannedOccurrences();
        // Kept from the first list: the same rows again.
        ASSERT_EQ(shownRows(engine->dataForPlannedOccurrences()), shownRows(first));
        ASSERT_NE(hasKey(first), write.listed) << "the write must change what is listed";

        write.apply();
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<View> second = engine->dataForPlannedOccurrences();
        EXPECT_EQ(hasKey(second), write.listed) << write.key;
        EXPECT_EQ(shownRows(second), shownRows(listedAfresh()));
        EXPECT_EQ(seriesFiguresOf(second), seriesFiguresInSQL());
    }
}

// A list of a wider selection (the same window, the database unchanged) keeps the series of the
// narrower one before it and reads only the others, by their rowids: those are their rows as a
// read alone makes them, and the list is the one a list keeping nothing makes.
TEST_F(PlannedOccurrencesWriteTest, AWiderSelectionReadsOnlyTheSeriesItDoesNotKeep) {
    executeSQL(
        "UPDATE transactions SET description = 'rent, top floor', checkNumber = '0017', "
        "isCleared = 0, userId = 'user-b', importId = 'bank-1', interest = 1.25 WHERE "
        "primaryKey = 'MONTH-END'");
    executeSQL(
        "UPDATE splitTransaction SET `index` = 100 - rowid WHERE transactionsPrimaryKey = "
        "'SPLIT'");
    provider->clearAllObjects();
    const ReportParameters parameters = engine->plannedReportParameters();
    const TransactionFilter wide =
        parameters.filter({Transaction::kClassPlanned, Transaction::kClassAutomatic}, false);
    TransactionFilter cashOnly = wide;
    cashOnly.accounts = {balance("cash")};
    PlannedOccurrenceViews views;
    const std::vector<View> narrow =
        views.views(*transactions, cashOnly, *parameters.beginDate, *parameters.endDate);
    const size_t keptNarrow = views.keptCount();
    const auto lists = [](const std::vector<View>& listed, const std::string& master) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const View& view) { return view.record->primaryKey() == master; });
    };
    ASSERT_TRUE(lists(narrow, "DAILY"));
    ASSERT_FALSE(lists(narrow, "MONTH-END") || lists(narrow, "SPLIT"));

    const std::vector<View> all =
        views.views(*transactions, wide, *parameters.beginDate, *parameters.endDate);
    EXPECT_GT(views.keptCount(), keptNarrow);
    EXPECT_EQ(shownRows(all), shownRows(listedAfresh()));
    std::map<std::string, std::shared_ptr<const Transaction>> records;
    for (const View& view : all) {
        records.emplace(view.record->primaryKey(), view.record);
    }
    ASSERT_TRUE(records.count("MONTH-END") && records.count("SPLIT"));
    // The narrow list's records are kept, not read again.
    for (const View& view : narrow) {
        EXPECT_EQ(records.at(view.record->primaryKey()), view.record) << view.key;
    }
    provider->clearAllObjects();
    for (const std::string key : {"MONTH-END", "SPLIT"}) {
        SCOPED_TRACE(key);
        const auto alone = transactions->getObjectFromBase(key);
        ASSERT_TRUE(alone);
        EXPECT_EQ(storedColumnsOf(*records.at(key)), storedColumnsOf(*alone));
    }
    EXPECT_EQ(records.at("MONTH-END")->description(), "rent, top floor");
    EXPECT_EQ(records.at("SPLIT")->splitArray().size(), 3u);
}

// Over an unchanged database a list of another selection is that selection's, also when its
// statement differs from the last one's only in its values (another account): each list is the
// one a list keeping nothing makes.
TEST_F(PlannedOccurrencesWriteTest, EachSelectionListsItsOwnRowsOverAnUnchangedDatabase) {
    const ReportParameters parameters = engine->plannedReportParameters();
    const TransactionFilter all =
        parameters.filter({Transaction::kClassPlanned, Transaction::kClassAutomatic}, false);
    const auto ofAccount = [&](const std::string& account) {
        TransactionFilter filter = all;
        filter.accounts = {balance(account)};
        return filter;
    };
    const auto listed = [&](PlannedOccurrenceViews& views, const TransactionFilter& filter) {
        return shownRows(
            views.views(*transactions, filter, *parameters.beginDate, *parameters.endDate));
    };
    PlannedOccurrenceViews kept;
    for (const TransactionFilter& filter :
         {ofAccount("cash"), ofAccount("bank"), all, ofAccount("cash"), all}) {
        PlannedOccurrenceViews fresh;
        const std::vector<std::string> expected = listed(fresh, filter);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(listed(kept, filter), expected);
    }
    EXPECT_NE(listed(kept, ofAccount("cash")), listed(kept, ofAccount("bank")));
}

// After a change to the database, which the list reads its rows again for, a record the object
// cache holds is still the one listed (the one the rest of the program shows and edits); the
// records the list read itself are left out of the object cache.
TEST_F(PlannedOccurrencesWriteTest, AfterAWriteTheObjectCachesRecordIsTheOneListed) {
    const auto recordOf = [](const std::vector<View>& views, const std::string& master) {
        for (const View& view : views) {
            if (view.record->primaryKey() == master) {
                return view.record;
            }
        }
        return std::shared_ptr<const Transaction>();
    };
    engine->dataForPlannedOccurrences();
    provider->clearAllObjects();
    auto held = provider->getLogicForType("Transaction")->getObject("SPLIT");
    ASSERT_TRUE(held);
    ASSERT_EQ(provider->getObject("SPLIT", "Transaction"), held);
    // A commit of another connection to a row of no series.
    otherConnection("UPDATE transactions SET description = 'elsewhere' WHERE primaryKey = "
                    "(SELECT primaryKey FROM transactions WHERE transactionClassType = 0 LIMIT 1)");

    const std::vector<View> listed = engine->dataForPlannedOccurrences();
    EXPECT_EQ(recordOf(listed, "SPLIT"), held);
    ASSERT_TRUE(recordOf(listed, "MONTH-END"));
    EXPECT_FALSE(provider->getObject("MONTH-END", "Transaction"));
    EXPECT_EQ(shownRows(listed), shownRows(listedAfresh()));
}

// A list made inside a transaction sees its uncommitted rows; once the transaction rolls back
// the next list is the one from before it, read afresh or not.
TEST_F(PlannedOccurrencesWriteTest, NothingReadInsideATransactionThatRollsBackIsListedLater) {
    const std::vector<std::string> before = shownRows(engine->dataForPlannedOccurrences());
    const std::vector<std::string> beforeInSQL = seriesFiguresInSQL();
    const auto dailySums = [](const std::vector<View>& views) {
        std::vector<double> sums;
        for (const View& view : views) {
            if (view.record->primaryKey() == "DAILY") {
                sums.push_back(view.record->sum());
            }
        }
        return sums;
    };

    ASSERT_TRUE(provider->beginTransaction());
    executeSQL("UPDATE transactions SET sum = 999 WHERE primaryKey = 'DAILY'");
    executeSQL(
        "UPDATE periodicity SET count = 7 WHERE primaryKey = (SELECT periodicityPrimaryKey FROM "
        "transactions WHERE primaryKey = 'DAILY')");
    provider->clearAllObjects();
    const std::vector<View> inside = engine->dataForPlannedOccurrences();
    ASSERT_FALSE(dailySums(inside).empty());
    EXPECT_EQ(dailySums(inside).front(), 999);
    EXPECT_EQ(seriesFiguresOf(inside), seriesFiguresInSQL());
    ASSERT_TRUE(provider->rollbackTransaction());

    // The object cache held records of the rolled-back rows too: let go of them, as a profile
    // opened again would.
    provider->clearAllObjects();
    const std::vector<View> after = engine->dataForPlannedOccurrences();
    EXPECT_EQ(shownRows(after), before);
    EXPECT_EQ(seriesFiguresOf(after), beforeInSQL);
    ASSERT_FALSE(dailySums(after).empty());
    EXPECT_EQ(dailySums(after).front(), 4.5);
}

}  // namespace
}  // namespace orv
