// The ledger's window fetch (TransactionLogic::fetchAllFromDate, registered and planned rows of
// 2025) on the ledger profile with 500 recurring plans added to its copy, as a ratio (the
// counter "ratio") to one plain SQLite query reading the same stored rows joined with their
// split lines, every column, on its own connection to the same file in the same run:
// - BM_CategoryFetch: the rows with a line in the busiest category of 2025 (what a budget
//   category's drill-down reads);
// - BM_WindowFetch: every row of the year.
// Each iteration opens a new copy of the profile and loads the planner's overdue, planned and
// registered lists of December 2025 (its today is 15 December 2025) before the fetch, so every
// fetched record is filed into loaded lists and none comes from the object cache.
// "rows" counts the records fetched (stored rows and the plans' occurrences), "plain_rows" the
// stored transactions the plain query reads; the fetch must have read at least those.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSQLite.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr double kYearStart = 1735689600;      // 2025-01-01 00:00 GMT
constexpr double kYearEnd = 1767225599;        // 2025-12-31 23:59:59 GMT
constexpr double kDecemberStart = 1764547200;  // 2025-12-01 00:00 GMT
constexpr int kRecurringPlans = 500;

// 500 recurring plans (monthly and weekly, a tenth automatic) that started up to a year ago.
bool addFetchPlans(const std::filesystem::path& database) {
    return orv::bench::LedgerBenchProfile::addPlans(
        database, orv::bench::LedgerBenchProfile::recurringPlans("FETCH-PLAN-", kRecurringPlans,
                                                                 orv::bench::kBenchProfileNow));
}

// The stored rows the fetch reads (live, not opening balances or adjustments, registered in
// the year or planned up to its end), joined with their split lines.
constexpr const char* kPlainRows =
    "SELECT t.*, s.* FROM transactions t JOIN splitTransaction s ON s.transactionsPrimaryKey = "
    "t.primaryKey WHERE t.isDeleted = 0 AND t.transactionType <> 9 AND t.transactionType <> 10 "
    "AND (((t.transactionClassType = 0 OR t.transactionClassType = 3) AND t.date BETWEEN ?1 AND "
    "?2) OR ((t.transactionClassType = 1 OR t.transactionClassType = 2) AND t.date <= ?2))";

// Steps the statement to its end reading every column; answers the distinct transactions.
size_t stepEveryColumn(sqlite3_stmt* query) {
    std::set<std::string> keys;
    while (sqlite3_step(query) == SQLITE_ROW) {
        orv::bench::readEveryColumn(query);
        keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    return keys.size();
}

// The plain query on its own connection to the file; answers the distinct transactions read.
size_t plainRows(const std::filesystem::path& database, const std::string& sql,
                 const std::string& categoryKey) {
    sqlite3* db = nullptr;
    size_t rows = 0;
    if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(query, 1, static_cast<int64_t>(kYearStart));
            sqlite3_bind_int64(query, 2, static_cast<int64_t>(kYearEnd));
            if (!categoryKey.empty()) {
                sqlite3_bind_text(query, 3, categoryKey.c_str(), -1, SQLITE_TRANSIENT);
            }
            rows = stepEveryColumn(query);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

// Runs the fetch on a new copy of the profile per iteration, the plain query after it.
void measureFetch(benchmark::State& state, bool byCategory) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    std::string key;
    double fetchSeconds = 0;
    double plainSeconds = 0;
    size_t rows = 0;
    size_t plain = 0;
    const uint64_t options =
        orv::TransactionLogic::kFetchRegistered | orv::TransactionLogic::kFetchPlanned;
    for (auto _ : state) {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addFetchPlans);
        auto transactions = profile.ok() ? profile.transactions() : nullptr;
        auto categories =
            transactions ? profile.provider()->getLogic<orv::CategoryLogic>() : nullptr;
        if (!categories) {
            state.SkipWithError("no profile");
            break;
        }
        if (byCategory && key.empty()) {
            key = orv::bench::busiestCategory(profile.databasePath(), kYearStart, kYearEnd);
        }
        auto category = byCategory ? categories->getCategory(key) : nullptr;
        if (byCategory && !category) {
            state.SkipWithError("no category");
            break;
        }
        // The planner's lists of the month, loaded as its screen loads them.
        transactions->setBillsPeriod(fnd::Date(kDecemberStart), fnd::Date(kYearEnd));
        transactions->arrayAllOverdue();
        transactions->arrayPlannedTransactionOfPeriod();
        transactions->arrayRegisteredTransactionOfPeriod();

        auto start = orv::bench::BenchClock::now();
        const auto fetched =
            byCategory ? transactions->fetchAllFromDate(fnd::Date(kYearStart), fnd::Date(kYearEnd),
                                                        options, category)
                       : transactions->fetchAllFromDate(fnd::Date(kYearStart), fnd::Date(kYearEnd),
                                                        options);
        const double elapsed = orv::bench::secondsFrom(start);
        rows = fetched.size();

        start = orv::bench::BenchClock::now();
        plain = byCategory ? plainRows(profile.databasePath(),
                                       std::string(kPlainRows) +
                                           " AND t.primaryKey IN (SELECT transactionsPrimaryKey "
                                           "FROM splitTransaction WHERE categoryPrimaryKey = ?3)",
                                       key)
                           : plainRows(profile.databasePath(), kPlainRows, "");
        plainSeconds += orv::bench::secondsFrom(start);
        fetchSeconds += elapsed;
        state.SetIterationTime(elapsed);
        if (rows < plain) {
            state.SkipWithError("the fetch read fewer rows than the plain query");
            break;
        }
    }
    fnd::Clock::install(nullptr);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["plain_rows"] = static_cast<double>(plain);
    state.counters["ratio"] = plainSeconds > 0 ? fetchSeconds / plainSeconds : 0;
}

void BM_CategoryFetch(benchmark::State& state) {
    measureFetch(state, true);
}
BENCHMARK(BM_CategoryFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowFetch(benchmark::State& state) {
    measureFetch(state, false);
}
BENCHMARK(BM_WindowFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(fetch_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
