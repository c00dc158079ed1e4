/*
 * Checks how TransactionLogic expands repeating plans into dated occurrences, which stored rows
 * stand in for generated ones, which rows a fetch returns and what the bulk deletions remove. Rows
 * enter the database either through addObject or as raw SQL, and results are read back through the
 * logic or by direct counting queries. Expected dates are written by hand or stepped out with the
 * calendar, so they don't come from the expansion under test. Two tests also trace the SQL the
 * connection runs, to check which index a fetch uses and how often rules are read. The fixture's
 * SetUp must have run first, since the helpers and tests go through the logic object it fetches.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

using testing::datesOfList;
using testing::keysOfList;
using testing::plannedSeries;
using testing::utcDate;

class TransactionOccurrencesTest : public testing::LedgerTest {
protected:
    // The base set-up comes first because the next step asks the provider for the logic. The
    // assertion ends a test here if there is none, before a helper can dereference a null pointer.
    void SetUp() override {
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
    }

    // A row inserted as it is, bypassing the logic.
    void insertRow(const std::string& key, int32_t type, int32_t classType, fnd::Date date,
                   bool deleted = false, const std::string& planKey = "",
                   std::optional<fnd::Date> planDate = std::nullopt) {
        // The date columns hold whole seconds since 1970, so a fraction of a second is cut off on
        // the way in.
        const auto seconds = [](fnd::Date d) {
            return std::to_string(static_cast<int64_t>(d.timeIntervalSince1970()));
        };
        // The values are pasted into the SQL text, so a key must not contain a quote. An absent
        // plan date is written as 0 and an absent plan key as an empty string. A failed assertion
        // returns from this helper only; the calling test goes on.
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, "
                       "`transactionClassType`, `date`, `isDeleted`, `sum`, `planPrimaryKey`, "
                       "`planDate`) VALUES ('" +
                       key + "', " + std::to_string(type) + ", " + std::to_string(classType) +
                       ", " + seconds(date) + ", " + (deleted ? "1" : "0") + ", 1, '" + planKey +
                       "', " + (planDate ? seconds(*planDate) : "0") + ")"),
                  SQLITE_DONE);
    }

    // A stored plan.
    std::shared_ptr<Transaction> storePlan(const std::string& key, fnd::Date first, int64_t type,
                                           std::optional<fnd::Date> end = std::nullopt) {
        // The check below is an EXPECT because gtest's ASSERT macros need a function returning
        // void. The caller gets the plan back even if storing it failed.
        auto plan = plannedSeries(key, first, type, 10, end);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }

    // A stored once-only planned row standing for the master's occurrence at `date`.
    std::shared_ptr<Transaction> storeDetached(const std::shared_ptr<Transaction>& master,
                                               fnd::Date date) {
        // The occurrence is made once-only before it is stored; otherwise the row could itself be
        // expanded as a series.
        auto occurrence = master->createOccurrenceAtDate(date);
        occurrence->periodicity()->setOnce();
        EXPECT_TRUE(transactions->addObject(occurrence).ok());
        return occurrence;
    }

    // As a member it is constructed before SetUp runs, so the database set-up and the test bodies
    // both start with a default zone at offset zero.
    testing::ScopedDefaultTimeZone utc{0};
    std::shared_ptr<TransactionLogic> transactions;
};

// Runs a table of series against a window and compares the whole list, order included. The type
// numbers are used in the cases as 0 once, 1 daily, 2 weekly and 4 monthly. Both window bounds are
// inclusive: a once-only plan is found when the window is just its own instant, and a weekly one
// keeps 24 March when the window closes at that moment.
TEST_F(TransactionOccurrencesTest, SeriesDatesCountFromTheFirstDateUpToTheEnd) {
    const fnd::Date jan31 = utcDate(2024, 1, 31);
    // utcDate without an hour means noon, so the trailing 0 makes this midnight. The two 10 March
    // values are twelve hours apart.
    const fnd::Date mar10 = utcDate(2024, 3, 10, 0);
    const fnd::Date mar10noon = utcDate(2024, 3, 10);
    // An empty end means an open series. The window's two bounds are separate from that end and
    // don't move it.
    struct Case {
        const char* name;
        fnd::Date first;
        int64_t type;
        std::optional<fnd::Date> end;
        fnd::Date from, to;
        std::vector<fnd::Date> expected;
    };
    // Monthly dates are counted from the first one: 31 January gives 29 February, then 31 March
    // again, where stepping on from February would give 29 March. The three cases near an hour
    // share first date and window and differ in the end alone, 12 March 12:00 plus 3,599, 3,601 or
    // 3,600 seconds. The date at noon on 12 March is expected for 3,600 and for neither neighbour,
    // so the rule turns on a single second.
    const std::vector<Case> cases = {
        {"monthly from 31 January",
         jan31,
         4,
         std::nullopt,
         utcDate(2024, 1, 1, 0),
         utcDate(2024, 5, 1, 0),
         {jan31, utcDate(2024, 2, 29), utcDate(2024, 3, 31), utcDate(2024, 4, 30)}},
        {"window after the start: each date from 31 January, not from the one before",
         jan31,
         4,
         std::nullopt,
         utcDate(2024, 4, 1, 0),
         utcDate(2024, 6, 30, 23, 59, 59),
         {utcDate(2024, 4, 30), utcDate(2024, 5, 31), utcDate(2024, 6, 30)}},
        {"end 15 March 23:59:59 gives no 16 March",
         mar10,
         1,
         utcDate(2024, 3, 15, 23, 59, 59),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {mar10, utcDate(2024, 3, 11, 0), utcDate(2024, 3, 12, 0), utcDate(2024, 3, 13, 0),
          utcDate(2024, 3, 14, 0), utcDate(2024, 3, 15, 0)}},
        {"a date 3,599 s before the end is left out",
         mar10noon,
         1,
         utcDate(2024, 3, 12, 12).addingTimeInterval(3599),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {mar10noon, utcDate(2024, 3, 11)}},
        {"a date 3,601 s before the end is left out",
         mar10noon,
         1,
         utcDate(2024, 3, 12, 12).addingTimeInterval(3601),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {mar10noon, utcDate(2024, 3, 11)}},
        {"a date 3,600 s before the end is kept",
         mar10noon,
         1,
         utcDate(2024, 3, 12, 12).addingTimeInterval(3600),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {mar10noon, utcDate(2024, 3, 11), utcDate(2024, 3, 12)}},
        {"an end at the first date gives nothing",
         mar10noon,
         2,
         mar10noon,
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {}},
        {"an end before the first date gives nothing",
         mar10noon,
         2,
         utcDate(2024, 3, 9),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {}},
        {"an end before the window gives nothing",
         jan31,
         2,
         utcDate(2024, 2, 20),
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 31, 0),
         {}},
        {"once, inside the window", mar10noon, 0, std::nullopt, mar10noon, mar10noon, {mar10noon}},
        {"once, outside the window",
         mar10noon,
         0,
         std::nullopt,
         utcDate(2024, 3, 11, 0),
         utcDate(2024, 3, 31, 0),
         {}},
        {"weekly, window ends at a date",
         mar10noon,
         2,
         std::nullopt,
         utcDate(2024, 3, 1, 0),
         utcDate(2024, 3, 24),
         {mar10noon, utcDate(2024, 3, 17), utcDate(2024, 3, 24)}},
    };
    // The plan is built but not stored, and this test puts no rows in the database, so the result
    // depends on the rule, the first date, the end and the window alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plannedSeries("P", c.first, c.type, 10, c.end);
        EXPECT_EQ(transactions->occurrenceDatesForTransaction(*plan, c.from, c.to, nullptr),
                  c.expected);
    }
    // A monthly series from 31 January 2024 would have dates in this window, so the empty result
    // comes from the cleared date. A plan without a date must give an empty list, not fail.
    auto withoutDate = plannedSeries("P", jan31, 4);
    withoutDate->setDate(std::nullopt);
    EXPECT_TRUE(
        transactions
            ->generateOccurrenceOfTransaction(withoutDate, utcDate(2024, 1, 1), utcDate(2025, 1, 1))
            .empty());
}

// Series in a zone with daylight saving, expanded over windows that open years after their
// first date and close at or after their end: the dates are those the calendar steps to one
// by one from the first date, inside the window and before the end. (The series keep a time
// of day half an hour off the ends' midnight, so no date falls an hour from an end.)
TEST_F(TransactionOccurrencesTest, SeriesDatesInAZoneWithClockChangesAreTheCalendarsSteps) {
    // The zone is switched before the calendar is taken, so that the expected dates and the
    // logic's own dates are stepped in the same zone.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
    const auto calendar = fnd::Calendar::currentCalendar();
    // Turns a Berlin wall-clock time into an instant, so the cases can be written as a user would
    // read them, whichever offset applies that day.
    const auto berlin = [&](int y, int m, int d, int h, int mi) {
        fnd::DateComponents wall;
        wall.year = y;
        wall.month = m;
        wall.day = d;
        wall.hour = h;
        wall.minute = mi;
        return *calendar->dateFromComponents(wall);
    };
    // The count stretches the period: type 1 with count 3 is every three days, and type 4 with
    // count 2 is every two months.
    struct Case {
        const char* name;
        fnd::Date first;
        int64_t type;
        int32_t count;
        std::optional<fnd::Date> end;
    };
    // The cases aim at awkward dates. In Berlin 02:30 is skipped on the last Sunday of March and
    // comes twice on the last Sunday of October, which the daily series meets. The 31st, 30
    // November and 29 February are missing from some of the months or years their series reach, so
    // those dates have to be shortened.
    const Case cases[] = {
        {"daily over the spring change", berlin(2021, 3, 20, 2, 30), 1, 1,
         berlin(2025, 4, 2, 0, 0)},
        {"weekly", berlin(2020, 10, 24, 2, 30), 2, 1, std::nullopt},
        {"every second week to an end", berlin(2021, 3, 14, 9, 30), 3, 1,
         berlin(2024, 11, 1, 0, 0)},
        {"monthly from the 31st", berlin(2021, 1, 31, 23, 30), 4, 1, std::nullopt},
        {"quarterly from 30 November", berlin(2020, 11, 30, 0, 30), 6, 1, berlin(2025, 6, 1, 0, 0)},
        {"yearly from 29 February", berlin(2016, 2, 29, 9, 30), 5, 1, std::nullopt},
        {"every 3 days", berlin(2021, 10, 25, 2, 30), 1, 3, berlin(2024, 3, 31, 0, 0)},
        {"every 2 months", berlin(2021, 8, 31, 12, 30), 4, 2, std::nullopt},
    };
    // The first dates lie between 2016 and late 2021, so each series has to pass over more than a
    // year of dates before the window opens. An expansion that jumps ahead instead of stepping
    // must still land on the same dates.
    const fnd::Date from = utcDate(2023, 1, 1, 0);
    const fnd::Date to = utcDate(2025, 12, 31, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plannedSeries("P", c.first, c.type, 10, c.end, c.count);
        const Periodicity& rule = *plan->periodicity();
        const uint64_t unit = Periodicity::convertPeriodicityType(rule.periodicityType());
        std::vector<fnd::Date> expected;
        // Builds the expected list the slow way. Each number starts again from the first date
        // rather than from the date before, so a shortened month doesn't shift the later ones.
        // Within one number the step is applied convertCount() times, each round starting from the
        // result of the last.
        for (int32_t number = 1;; ++number) {
            fnd::Date date = c.first;
            for (int32_t round = 0; round < rule.convertCount(); ++round) {
                date = OVDatePeriods::intelectualNextDate(*calendar, date, unit, number, false);
            }
            // The end is exclusive while the window's close is inclusive. This break is the loop's
            // way out, and it is reached for open series too, because the dates grow until they
            // pass the window.
            if (date > to || (c.end && date >= *c.end)) {
                break;
            }
            if (date >= from) {
                expected.push_back(date);
            }
        }
        // Guards the comparison below: two empty or nearly empty lists would match without showing
        // anything about the stepping.
        ASSERT_GT(expected.size(), 2u);
        EXPECT_EQ(transactions->occurrenceDatesForTransaction(*plan, from, to, nullptr), expected);
    }
}

// A stored row that belongs to a plan takes the place of the generated occurrence near its plan
// date, and how near depends on the period. For daily series 21,601 s (six hours and a second)
// still counts and 21,602 s doesn't; for monthly ones the limit is 90,001 s (25 hours and a
// second). The weekly and yearly cases show a match but not where their limit lies.
TEST_F(TransactionOccurrencesTest, StoredRowsHoldTheirDateWithinTheSeriesTolerance) {
    // A negative shift puts the stored row before the generated date. The last field says whether
    // the generated 10 May occurrence should be missing.
    struct Case {
        const char* name;
        int64_t periodicityType;
        double shift;  // the stored plan date's distance from the generated date
        int32_t classType;
        bool deleted;
        bool suppressed;
    };
    // Registered, planned and deleted rows are all expected to hold the date. A deleted one must
    // do so too, or an occurrence the user removed would be generated again.
    const std::vector<Case> cases = {
        {"daily, paid 21,601 s later", 1, 21601, Transaction::kClassRegistered, false, true},
        {"daily, paid 21,602 s later", 1, 21602, Transaction::kClassRegistered, false, false},
        {"weekly, deleted 21,601 s earlier", 2, -21601, Transaction::kClassPlanned, true, true},
        {"monthly, edited 90,001 s later", 4, 90001, Transaction::kClassPlanned, false, true},
        {"monthly, deleted 90,001 s earlier", 4, -90001, Transaction::kClassPlanned, true, true},
        {"monthly, paid 90,002 s later", 4, 90002, Transaction::kClassRegistered, false, false},
        {"yearly, paid at the date", 5, 0, Transaction::kClassRegistered, false, true},
    };
    const fnd::Date may10 = utcDate(2024, 5, 10);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and their rows pile up, so each gets its own plan key: the
        // first stores plan M1 and row M1.stored. The checks look for a single date or key and
        // don't compare whole lists.
        const std::string key = "M" + std::to_string(++index);
        // The series reaches 10 May in each case: daily and weekly from 3 May, monthly from
        // 10 March, yearly from 10 May 2023.
        const fnd::Date first = c.periodicityType == 5   ? utcDate(2023, 5, 10)
                                : c.periodicityType == 4 ? utcDate(2024, 3, 10)
                                                         : utcDate(2024, 5, 3);
        auto master = storePlan(key, first, c.periodicityType);
        // Date and plan date are shifted together. With 21,601 s the row stands at 18:00:01 on 10
        // May, and with 90,001 s at 13:00:01 on 11 May, both counted from the generated noon.
        insertRow(key + ".stored", Transaction::kExpense, c.classType,
                  may10.addingTimeInterval(c.shift), c.deleted, key,
                  may10.addingTimeInterval(c.shift));
        // The window covers most of May, so a daily series also gives neighbouring dates. Only the
        // presence of 10 May itself is tested.
        const auto dates = datesOfList(transactions->generateOccurrenceOfTransaction(
            master, utcDate(2024, 5, 1, 0), utcDate(2024, 5, 31, 0)));
        const bool generated = std::find(dates.begin(), dates.end(), may10) != dates.end();
        EXPECT_EQ(generated, !c.suppressed);
        // The fetch never returns a deleted row itself; a paid one is an ordinary row.
        const auto keys = keysOfList(transactions->fetchAllFromDate(
            utcDate(2024, 5, 1, 0), utcDate(2024, 5, 31, 0),
            TransactionLogic::kFetchRegistered | TransactionLogic::kFetchPlanned));
        const bool storedFetched =
            std::find(keys.begin(), keys.end(), key + ".stored") != keys.end();
        // Holding a date and being listed are separate matters. The edited planned row isn't
        // deleted and suppresses its occurrence, yet this fetch isn't expected to return it under
        // its own key.
        EXPECT_EQ(storedFetched, !c.deleted && c.classType == Transaction::kClassRegistered);
    }
}

// Pins what each option bit adds to a fetch over 1 March to 15 April. The results are compared in
// list order: oldest first, with A1 before R1 because equal dates go by key.
TEST_F(TransactionOccurrencesTest, OptionsChooseRegisteredPlannedOverdueAndSystemRows) {
    // R1 and A1 share a date to test the tie. A1 has the imported class but is expected wherever
    // registered rows are.
    insertRow("R1", Transaction::kExpense, Transaction::kClassRegistered, utcDate(2024, 3, 15));
    insertRow("A1", Transaction::kIncome, Transaction::kClassImported, utcDate(2024, 3, 15));
    // R2 lies before the window, so it shows which options drop the lower bound.
    insertRow("R2", Transaction::kExpense, Transaction::kClassRegistered, utcDate(2024, 1, 15));
    insertRow("O1", Transaction::kOpeningBalance, Transaction::kClassRegistered,
              utcDate(2024, 3, 1));
    // The deleted row lies inside the window and appears in none of the expected lists.
    insertRow("D1", Transaction::kExpense, Transaction::kClassRegistered, utcDate(2024, 3, 20),
              true);
    storePlan("P", utcDate(2024, 1, 10), 4);
    const fnd::Date from = utcDate(2024, 3, 1, 0);
    const fnd::Date to = utcDate(2024, 4, 15, 23, 59, 59);
    struct Case {
        uint64_t options;
        std::vector<std::string> expected;
    };
    // Bit 1 gives registered and imported rows, 2 the plan's dates inside the window, and 4 its
    // dates from the first one on, so January and February come too. Bit 8 adds the opening
    // balance O1. With 0, or 8 alone, both kinds are returned and R2 appears although it is older
    // than the window, while the plan's dates still start in March.
    const std::vector<Case> cases = {
        {1, {"A1", "R1"}},
        {1 | 8, {"O1", "A1", "R1"}},
        {2, {"P.20240310", "P.20240410"}},
        {4, {"P.20240110", "P.20240210", "P.20240310", "P.20240410"}},
        {1 | 2, {"P.20240310", "A1", "R1", "P.20240410"}},
        {0, {"R2", "P.20240310", "A1", "R1", "P.20240410"}},
        {8, {"R2", "O1", "P.20240310", "A1", "R1", "P.20240410"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("options " + std::to_string(c.options));
        EXPECT_EQ(keysOfList(transactions->fetchAllFromDate(from, to, c.options)), c.expected);
    }
    // The raw rows leave the plan as one row.
    EXPECT_EQ(keysOfList(transactions->fetchRawTransactionsFromDate(from, to, 2)),
              std::vector<std::string>{"P"});
}

// A statement the profile's connection started: its text and the values bound to it.
struct StartedStatement {
    // The text as it was prepared, with its placeholders still in it.
    std::string sql;
    // In placeholder order, as SQL literals: a bound string keeps its surrounding quotes. Tests
    // therefore search these for a key rather than compare them with it.
    std::vector<std::string> values;
};

// The statements the profile's connection starts while `work` runs. The values are read out of
// the statement's text with them written in, between the stretches of its text around each "?".
std::vector<StartedStatement> statementsStartedWhile(sqlite3* db,
                                                     const std::function<void()>& work) {
    std::vector<StartedStatement> started;
    // SQLite takes a plain function pointer here, so the lambda captures nothing and gets the list
    // through the context argument. A connection has one trace callback, so this replaces any set
    // before.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* handle, void*) {
            auto* statement = static_cast<sqlite3_stmt*>(handle);
            const char* sql = sqlite3_sql(statement);
            // This string is allocated by SQLite and must be released with sqlite3_free, whereas
            // the unexpanded text belongs to the statement. It can be null, for instance when
            // memory runs out, and then the statement isn't recorded.
            char* expanded = sqlite3_expanded_sql(statement);
            if (sql && expanded) {
                StartedStatement entry{sql, {}};
                const std::string text = sql;
                const std::string written = expanded;
                // Up to the first placeholder both texts are identical, so one position serves for
                // both. Take "a=? AND b=?" expanded to "a=5 AND b='x'": both start at 2, the
                // stretch " AND b=" is found at 3, so the first value is "5". The next value
                // starts at 3 + 7 = 10.
                size_t at = text.find('?');
                size_t from = at;
                while (at != std::string::npos) {
                    const size_t next = text.find('?', at + 1);
                    const std::string between = text.substr(at + 1, next - at - 1);
                    // Nothing follows the last placeholder if it ends the statement, so its value
                    // runs to the end of the expanded text: 'x' in the example above. The method
                    // needs bare "?" placeholders, and values that don't contain the stretch of
                    // text that follows them.
                    const size_t end =
                        between.empty() ? written.size() : written.find(between, from);
                    entry.values.push_back(written.substr(from, end - from));
                    from = end + between.size();
                    at = next;
                }
                static_cast<std::vector<StartedStatement>*>(context)->push_back(entry);
            }
            sqlite3_free(expanded);
            return 0;
        },
        &started);
    work();
    // The callback holds a pointer to the local list, so tracing is switched off before the
    // function returns. An empty mask does that.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return started;
}

// Planned and automatic masters are read by class up to a date. The statement must reach them
// through the index of those rows alone, not walk a date index over every registered row before
// the date, and it must read the rows a plain query over the same table reads.
TEST_F(TransactionOccurrencesTest, PlannedMastersAreReadThroughTheirOwnIndex) {
    const fnd::Date to = utcDate(2024, 6, 30, 23, 59, 59);
    int n = 0;
    // Outside a transaction SQLite commits every insert by itself. The savepoint joins these
    // several hundred into one commit, and it is released before the fetches start.
    ASSERT_EQ(exec("SAVEPOINT fill"), SQLITE_DONE);
    // Makes 400 registered or imported rows from 1 June 2023 on, against 40 of the planned and
    // automatic classes, four on every fortieth day. The G rows are marked deleted and the S rows
    // have a balance-adjustment type, so a fetch that ignores either condition returns the wrong
    // keys.
    for (int day = 0; day < 400; ++day) {
        const fnd::Date date = utcDate(2023, 6, 1).addingTimeInterval(day * 86400.0);
        // One counter serves all the prefixes, so no two of these rows share a number.
        insertRow("R" + std::to_string(++n), Transaction::kExpense,
                  day % 7 == 0 ? Transaction::kClassImported : Transaction::kClassRegistered, date);
        if (day % 40 == 0) {
            insertRow("P" + std::to_string(++n), Transaction::kExpense, Transaction::kClassPlanned,
                      date);
            insertRow("A" + std::to_string(++n), Transaction::kIncome, Transaction::kClassAutomatic,
                      date);
            insertRow("G" + std::to_string(++n), Transaction::kExpense, Transaction::kClassPlanned,
                      date, true);
            insertRow("S" + std::to_string(++n), Transaction::kBalanceAdjustment,
                      Transaction::kClassPlanned, date);
        }
    }
    // On the last second of the window, and one second after it.
    insertRow("EDGE", Transaction::kExpense, Transaction::kClassPlanned, to);
    // The window's close is inclusive to the second: EDGE has to be found and LATE has to stay
    // out.
    insertRow("LATE", Transaction::kExpense, Transaction::kClassPlanned, to.addingTimeInterval(1));
    ASSERT_EQ(exec("RELEASE fill"), SQLITE_DONE);

    // Each fetch is paired with a query that states the same selection without relying on the
    // logic.
    struct Case {
        const char* name;
        uint64_t options;
        const char* plain;  // the same rows by plain SQL, with ?1 the window's end
    };
    // Planned and overdue fetches should select the same raw rows here, as the window has no
    // effective start. The third query drops the type condition and so takes in the ten S rows:
    // ten P, ten A, ten S and EDGE make 31 of the rows inserted above.
    const Case cases[] = {
        {"planned", TransactionLogic::kFetchPlanned,
         "SELECT primaryKey FROM transactions WHERE isDeleted = 0 AND transactionType NOT IN (7, "
         "8) AND transactionClassType IN (1, 2) AND date <= ?1"},
        {"overdue, as the finished-plan clean-up reads them", TransactionLogic::kFetchOverdue,
         "SELECT primaryKey FROM transactions WHERE isDeleted = 0 AND transactionType NOT IN (7, "
         "8) AND transactionClassType IN (1, 2) AND date <= ?1"},
        {"planned with the system types",
         TransactionLogic::kFetchPlanned | TransactionLogic::kFetchSystem,
         "SELECT primaryKey FROM transactions WHERE isDeleted = 0 AND transactionClassType IN (1, "
         "2) AND date <= ?1"},
    };
    // Tracing belongs to a connection, so this must be the very handle the logic works through.
    sqlite3* db = provider->connection()->pDb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        const auto started = statementsStartedWhile(db, [&] {
            // Starting in the distant past leaves the upper bound as the one date limit that
            // matters, which is how the expected plan and the plain queries are written.
            keys = keysOfList(transactions->fetchRawTransactionsFromDate(fnd::Date::distantPast(),
                                                                         to, c.options));
        });
        // The one statement over the transactions; the others read the rows' lines and rules.
        std::vector<StartedStatement> fetches;
        // Searching backwards from position 0 makes rfind a test for a prefix.
        for (const StartedStatement& statement : started) {
            if (statement.sql.rfind("SELECT * FROM `transactions` WHERE", 0) == 0) {
                fetches.push_back(statement);
            }
        }
        ASSERT_EQ(fetches.size(), 1u);

        // Planned with its values bound, as SQLite plans it when the logic steps it.
        std::vector<std::string> plan;
        sqlite3_stmt* explain = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + fetches[0].sql).c_str(), -1,
                                     &explain, nullptr),
                  SQLITE_OK);
        // SQLite numbers parameters from 1, the list from 0. The values go through stoll, so this
        // works as long as the fetch binds nothing but integers.
        for (size_t i = 0; i < fetches[0].values.size(); ++i) {
            sqlite3_bind_int64(explain, static_cast<int>(i + 1), std::stoll(fetches[0].values[i]));
        }
        // The fourth column of EXPLAIN QUERY PLAN holds the readable description of a step.
        while (sqlite3_step(explain) == SQLITE_ROW) {
            plan.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
        }
        sqlite3_finalize(explain);
        // A single step means one search of one table. A separate sort would show up as a second
        // step, so the index has to supply the order as well.
        ASSERT_EQ(plan.size(), 1u) << fetches[0].sql;
        // The whole description is compared: the index by name, and the date as the one condition
        // used to search it. SQLite prints "<" there for "<=" too.
        EXPECT_EQ(plan[0],
                  "SEARCH transactions USING INDEX orvaneIndex_transactions_planned_date_asc "
                  "(date<?)");

        std::vector<std::string> expected;
        sqlite3_stmt* plain = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, c.plain, -1, &plain, nullptr), SQLITE_OK);
        sqlite3_bind_int64(plain, 1, static_cast<int64_t>(to.timeIntervalSince1970()));
        while (sqlite3_step(plain) == SQLITE_ROW) {
            expected.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(plain, 0)));
        }
        sqlite3_finalize(plain);
        // The plain query sets no order, so both lists are sorted and the comparison is about
        // which rows were found.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
        // Checked by name as well, because the comparison above would also pass if both queries
        // treated the window's last second wrongly in the same way.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "EDGE"), 1);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "LATE"), 0);
    }
}

// A fetch reads the rules of its planned rows (which filing and expanding them need at once)
// by one statement, and gives each row the rule its key names, as a lookup of that key would:
// the stored columns, the cached record afterwards, none for a key without a row. A registered
// row's rule is not read for it.
TEST_F(TransactionOccurrencesTest, PlannedRowsOfAFetchGetTheRulesTheirKeysName) {
    const fnd::Date to = utcDate(2024, 6, 30);
    // M1 has no end and M2 has one, so the end-date check further down meets both a zero and a
    // real value.
    const auto first = storePlan("M1", utcDate(2024, 1, 15), 5);
    const auto second = storePlan("M2", utcDate(2024, 2, 1), 2, utcDate(2024, 12, 1));
    // The same rule kind as M1 with another count: a rule handed to the wrong row shows.
    auto third = plannedSeries("M3", utcDate(2024, 3, 3), 5, 10, std::nullopt, 2);
    ASSERT_TRUE(transactions->addObject(third).ok());
    insertRow("LOST", Transaction::kExpense, Transaction::kClassPlanned, utcDate(2024, 1, 2));
    insertRow("PAID", Transaction::kExpense, Transaction::kClassRegistered, utcDate(2024, 1, 3));
    // The raw insert sets no rule key, so it is written afterwards. LOST now names a rule that has
    // no row.
    ASSERT_EQ(exec("UPDATE `transactions` SET `periodicityPrimaryKey` = 'NO-SUCH-RULE' WHERE "
                   "`primaryKey` = 'LOST'"),
              SQLITE_DONE);
    ASSERT_EQ(exec("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                   "`count`, `endDate`) VALUES ('RULE-OF-PAID', 0, 0, 1, 0)"),
              SQLITE_DONE);
    ASSERT_EQ(exec("UPDATE `transactions` SET `periodicityPrimaryKey` = 'RULE-OF-PAID' WHERE "
                   "`primaryKey` = 'PAID'"),
              SQLITE_DONE);
    // Read from their rows again, as after a new start.
    for (const auto& master : {first, second, third}) {
        // Rule and transaction are both dropped from the provider, under their own keys. If they
        // stayed cached, the fetch could use them and the statements to be counted might not run.
        provider->removeObjectForKey(master->periodicityPrimaryKey());
        provider->removeObjectForKey(master->primaryKey());
    }

    sqlite3* db = provider->connection()->pDb();
    TransactionLogic::TransactionList rows;
    const auto started = statementsStartedWhile(db, [&] {
        rows = transactions->fetchRawTransactionsFromDate(
            utcDate(2024, 1, 1), to, TransactionLogic::kFetchPlanned | TransactionLogic::kFetchRegistered);
    });
    // Each stored rule is read once, all by the same statement; only the key without a row is
    // looked up again (by the lookup a read of the row's rule makes, as before).
    std::vector<std::string> ruleReads;
    // Joins the values of each rule query into one string, which is enough because the checks
    // below only search it for keys.
    for (const StartedStatement& statement : started) {
        if (statement.sql.find("FROM `periodicity`") != std::string::npos) {
            std::string values;
            for (const std::string& value : statement.values) {
                values += value;
            }
            ruleReads.push_back(values);
        }
    }
    // Collects the statements that ask for at least one of the three stored rules. Together with
    // the check that the single one found names all three, this rules out both a query per row and
    // a repeated read.
    std::vector<std::string> readingAll;
    for (const std::string& values : ruleReads) {
        EXPECT_EQ(values.find("RULE-OF-PAID"), std::string::npos) << values;
        if (values.find(first->periodicityPrimaryKey()) != std::string::npos ||
            values.find(second->periodicityPrimaryKey()) != std::string::npos ||
            values.find(third->periodicityPrimaryKey()) != std::string::npos) {
            readingAll.push_back(values);
        }
    }
    ASSERT_EQ(readingAll.size(), 1u);
    for (const auto& master : {first, second, third}) {
        EXPECT_NE(readingAll[0].find(master->periodicityPrimaryKey()), std::string::npos);
    }

    std::map<std::string, std::shared_ptr<Transaction>> byKey;
    for (const auto& row : rows) {
        byKey[row->primaryKey()] = row;
    }
    // M1, M2, M3, LOST and PAID: a raw fetch gives a plan as one row, not as its occurrences. The
    // count is asserted first because indexing a map with a missing key would add a null entry.
    ASSERT_EQ(byKey.size(), 5u);
    EXPECT_FALSE(byKey["LOST"]->periodicity());
    for (const char* key : {"M1", "M2", "M3"}) {
        SCOPED_TRACE(key);
        const auto rule = byKey[key]->periodicity();
        ASSERT_TRUE(rule);
        // The expected values are read by joining rows in the database, so they don't pass through
        // the objects being checked. The count helper serves here to read a single integer column.
        const std::string where = "FROM `periodicity` p JOIN `transactions` t ON "
                                  "t.`periodicityPrimaryKey` = p.`primaryKey` WHERE "
                                  "t.`primaryKey` = '" + std::string(key) + "'";
        EXPECT_EQ(rule->periodicityType(), count("SELECT p.`periodicityType` " + where));
        EXPECT_EQ(rule->count(), count("SELECT p.`count` " + where));
        // The column holds 0 for a rule without an end, so a missing end date is compared as 0.
        EXPECT_EQ(rule->endDate() ? static_cast<int64_t>(rule->endDate()->timeIntervalSince1970())
                                  : 0,
                  count("SELECT p.`endDate` " + where));
        EXPECT_EQ(rule->primaryKey(), byKey[key]->periodicityPrimaryKey());
        // Compares pointers: the provider must hand out the same object the row got, not an equal
        // copy, or a change to one would be missed by the other.
        EXPECT_EQ(provider->getObject(rule->primaryKey(), "Periodicity"), rule);
    }
    // The registered row still finds its rule when asked.
    ASSERT_TRUE(byKey["PAID"]->periodicity());
    // This is asked after tracing has stopped, so the read it may cause isn't among the statements
    // checked above.
    EXPECT_EQ(byKey["PAID"]->periodicity()->primaryKey(), "RULE-OF-PAID");
}

// An occurrence's key is the plan's key, a dot and the date as year, month and day in UTC. Because
// the zone plays no part, the same occurrence keeps its key when the default zone changes.
TEST_F(TransactionOccurrencesTest, OccurrenceKeysNameTheUtcDay) {
    // Moves the default zone an hour east of UTC. A key built from local time would read
    // K.20240201 below.
    testing::ScopedDefaultTimeZone berlinWinter(3600);
    // 00:30 local on 1 February is still 31 January in UTC.
    const fnd::Date local = utcDate(2024, 1, 31, 23, 30);
    EXPECT_EQ(TransactionLogic::occurrencePrimaryKey("K", local), "K.20240131");
    EXPECT_EQ(TransactionLogic::occurrencePrimaryKey("K", utcDate(2024, 3, 5)), "K.20240305");
    // The series is daily and the window is 60 seconds long, starting at its first date, so
    // exactly one occurrence fits. Its plan date must keep the full instant, although its key has
    // just the day.
    auto master = storePlan("K", local, 1);
    const auto generated =
        transactions->generateOccurrenceOfTransaction(master, local, local.addingTimeInterval(60));
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0]->primaryKey(), "K.20240131");
    EXPECT_EQ(generated[0]->planPrimaryKey(), std::optional<std::string>("K"));
    EXPECT_EQ(generated[0]->planDate(), std::optional<fnd::Date>(local));
}

// Two clean-ups are tested in turn: the first removes stored occurrences whose date the series no
// longer produces, the second removes those that are left. In both the plan itself isn't an
// occurrence and stays.
TEST_F(TransactionOccurrencesTest, SeriesCleanUpsDeleteStoredOccurrencesInOneSavepoint) {
    // Monthly from 10 January, the series reaches 10 February but neither 15 February nor 2 April,
    // so the first of the three rows below fits it and the other two are strays.
    auto master = storePlan("M", utcDate(2024, 1, 10), 4);
    auto kept = storeDetached(master, utcDate(2024, 2, 10));
    auto stray = storeDetached(master, utcDate(2024, 2, 15));
    auto strayToo = storeDetached(master, utcDate(2024, 4, 2));
    // Also off the series, but already marked deleted, so the first clean-up has to leave it
    // alone.
    insertRow("M.deleted", Transaction::kExpense, Transaction::kClassPlanned, utcDate(2024, 2, 20),
              true, "M", utcDate(2024, 2, 20));
    // Rows are counted by the plan they belong to. The starting count of 3 shows that neither the
    // plan nor the deleted row is included.
    const auto live = [this] {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = 'M' AND "
            "`isDeleted` = 0");
    };
    ASSERT_EQ(live(), 3);

    // A failing delete halfway leaves every row, and no journal entry.
    const int64_t journalBefore = journalRows();
    // Makes deletes from this table fail until they are allowed again. The clean-up must report
    // false and undo what it did before the failure, journal entries included.
    failWritesTo("transactions", "DELETE");
    EXPECT_FALSE(
        transactions->deleteNotInReccurentRangePlannedDetachedOccurrenceOfTransaction(master));
    allowWritesTo("transactions", "DELETE");
    EXPECT_EQ(live(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `action` = 3"), 0);
    EXPECT_EQ(journalRows(), journalBefore);

    // The same call, now able to write. It has to work right after the failed one, so nothing may
    // be left open by that.
    EXPECT_TRUE(
        transactions->deleteNotInReccurentRangePlannedDetachedOccurrenceOfTransaction(master));
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" +
                    kept->primaryKey() + "'"),
              1);
    // A row that is really removed leaves a journal entry with action 3 under its key: one for 15
    // February and one for 2 April.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `action` = 3 AND `itemId` IN ('" +
                    stray->primaryKey() + "', '" + strayToo->primaryKey() + "')"),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'M.deleted'"), 1);

    EXPECT_TRUE(transactions->deleteAllPlannedDetachedOccurrenceOfTransaction(master));
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'M'"), 1)
        << "the master stays";
}

// Planned and automatic rows go, together with their lines and rules, and the registered row R
// keeps its own. Unlike the series clean-ups, this deletion isn't expected to write to the
// journal.
TEST_F(TransactionOccurrencesTest, DeletingAllPlansTakesTheirLinesAndRulesAndCachedCopies) {
    auto plan = storePlan("P", utcDate(2024, 1, 10), 4);
    // The helper builds a planned row, so the class is changed before it is stored. R below is
    // prepared the same way.
    auto automatic = plannedSeries("Q", utcDate(2024, 1, 12), 2);
    automatic->setTransactionClassType(Transaction::kClassAutomatic);
    ASSERT_TRUE(transactions->addObject(automatic).ok());
    auto registered = plannedSeries("R", utcDate(2024, 1, 12), 0);
    registered->setTransactionClassType(Transaction::kClassRegistered);
    ASSERT_TRUE(transactions->addObject(registered).ok());
    ASSERT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 3) << "a line each";
    // The rule keys are noted while the rows exist, to look for the rules once their transactions
    // are gone.
    const std::string planRule = plan->periodicityPrimaryKey();
    const std::string registeredRule = registered->periodicityPrimaryKey();
    ASSERT_FALSE(planRule.empty());
    ASSERT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + planRule + "'"),
              1);
    // Fetching P here makes sure it can be served before the deletion, so that its absence at the
    // end means something.
    ASSERT_TRUE(transactions->getTransaction("P"));
    const int64_t journalBefore = journalRows();

    const auto plans = [this] {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` IN (1, 2)");
    };
    // The failure hits the transactions themselves. Lines and rules have to survive as well, or a
    // plan would be left without its amounts or its rule.
    failWritesTo("transactions", "DELETE");
    EXPECT_FALSE(transactions->deleteAllPlannedTransactions());
    allowWritesTo("transactions", "DELETE");
    EXPECT_EQ(plans(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 3) << "rolled back together";
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + planRule + "'"),
              1);

    EXPECT_TRUE(transactions->deleteAllPlannedTransactions());
    EXPECT_EQ(plans(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 1);
    // The one line left must be R's; the count alone wouldn't show whose it is.
    EXPECT_EQ(text("SELECT `transactionsPrimaryKey` FROM `splitTransaction`"), "R");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + planRule + "'"),
              0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + registeredRule + "'"),
        1);
    EXPECT_EQ(journalRows(), journalBefore) << "no journal entries";
    EXPECT_FALSE(transactions->getTransaction("P")) << "the cached plan is gone";
    EXPECT_TRUE(
        transactions->fetchAllFromDate(utcDate(2024, 1, 1), utcDate(2024, 12, 31), 4).empty());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A fetch by a category that has children looks for lines in those children, and lines filed under
// the category itself don't count. A category without children matches its own lines.
TEST_F(TransactionOccurrencesTest, ACategoryWithSubcategoriesMatchesOnlyItsChildrensLines) {
    // FOOD has the children GROCERY and CAFE, and RENT stands alone. An empty parent marks a
    // top-level category.
    for (const auto& [key, parent] : std::vector<std::pair<std::string, std::string>>{
             {"FOOD", ""}, {"GROCERY", "FOOD"}, {"CAFE", "FOOD"}, {"RENT", ""}}) {
        ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `parentPrimaryKey`) VALUES "
                       "('" +
                       key + "', '" + key + "', '" + parent + "')"),
                  SQLITE_DONE);
    }
    // T2 is filed under FOOD directly, which makes it the row a fetch for FOOD must leave out. T4
    // and T5 share a date to show how ties are ordered.
    const std::vector<std::tuple<std::string, std::string, fnd::Date>> rows = {
        {"T1", "GROCERY", utcDate(2024, 3, 5)}, {"T2", "FOOD", utcDate(2024, 3, 6)},
        {"T3", "RENT", utcDate(2024, 3, 7)},    {"T4", "CAFE", utcDate(2024, 4, 2)},
        {"T5", "CAFE", utcDate(2024, 4, 2)},
    };
    // Each transaction gets one line in its category, stored under the key "line" plus its own:
    // lineT1 for T1.
    for (const auto& [key, category, date] : rows) {
        insertRow(key, Transaction::kExpense, Transaction::kClassRegistered, date);
        ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                       "`categoryPrimaryKey`, `sum`) VALUES ('line" +
                       key + "', '" + key + "', '" + category + "', 1)"),
                  SQLITE_DONE);
    }
    // A second line of T1 in another child: T1 is still listed once, with both its lines.
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`, `sum`) VALUES ('lineT1b', 'T1', 'CAFE', 2)"),
              SQLITE_DONE);
    auto categories = provider->getLogic<CategoryLogic>();
    ASSERT_TRUE(categories);
    {
        // Checks that the filter picks transactions and doesn't trim their lines. T1 matches
        // through two children and has to carry two lines, the others one. An empty result would
        // pass this loop; the key lists below catch that.
        auto food = std::dynamic_pointer_cast<Categories>(categories->getObject("FOOD"));
        ASSERT_TRUE(food);
        const auto found = transactions->fetchAllFromDate(
            utcDate(2024, 3, 1, 0), utcDate(2024, 4, 30, 0), TransactionLogic::kFetchRegistered,
            food);
        for (const auto& transaction : found) {
            EXPECT_EQ(transaction->splitArray().size(), transaction->primaryKey() == "T1" ? 2u : 1u)
                << transaction->primaryKey();
        }
    }
    // Returns a value, so it can't use an ASSERT macro; a category that can't be loaded is
    // reported and the fetch is still made.
    const auto fetch = [&](const std::string& key) {
        auto category = std::dynamic_pointer_cast<Categories>(categories->getObject(key));
        EXPECT_TRUE(category);
        return keysOfList(
            transactions->fetchAllFromDate(utcDate(2024, 3, 1, 0), utcDate(2024, 4, 30, 0),
                                           TransactionLogic::kFetchRegistered, category));
    };
    // T4 and T5 are from 2 April and T1 from 5 March. T1 has a line in each child, so joining
    // lines without merging them would list it twice.
    EXPECT_EQ(fetch("FOOD"), (std::vector<std::string>{"T4", "T5", "T1"}))
        << "newest first, equal dates by key, the parent's own line left out";
    EXPECT_EQ(fetch("RENT"), std::vector<std::string>{"T3"});
    EXPECT_EQ(fetch("GROCERY"), std::vector<std::string>{"T1"});
}

}  // namespace
}  // namespace orv
