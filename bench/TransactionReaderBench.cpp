// The filtered query's paged reader over every registered transaction of the ledger profile,
// as a ratio to one plain SQLite query stepping the same rows in the same run (the counter
// "ratio"): `SELECT * FROM transactions WHERE isDeleted = 0 ORDER BY date`, every column read.
// Before timing, the reader must hand out as many rows as the plain query steps.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/core/model/Transaction.h"
#include "bench/BenchSQLite.h"
#include "bench/BenchMain.h"
#include "bench/LedgerBenchProfile.h"

namespace {

using ReaderClock = std::chrono::steady_clock;

constexpr const char* kPlainRowsQuery =
    "SELECT * FROM transactions WHERE isDeleted = 0 ORDER BY date";

double secondsSinceStart(ReaderClock::time_point start) {
    return std::chrono::duration<double>(ReaderClock::now() - start).count();
}

// Steps the plain query to its end reading every column; answers the rows.
int64_t stepEveryColumn(sqlite3_stmt* query) {
    int64_t rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        orv::bench::readEveryColumn(query);
        ++rows;
    }
    sqlite3_reset(query);
    return rows;
}

int64_t readEveryPage(orv::TransactionLogic& transactions, const orv::TransactionFilter& filter) {
    int64_t rows = 0;
    transactions.transactionArrayOfTypes(
        filter, [&rows](const orv::TransactionLogic::TransactionList& page, bool /*last*/) {
            rows += static_cast<int64_t>(page.size());
            benchmark::DoNotOptimize(page.data());
        });
    return rows;
}

void BM_PagedReaderOfEveryRegisteredRow(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    auto transactions = profile.transactions();
    orv::TransactionFilter filter;
    filter.classTypes = {orv::Transaction::kClassRegistered, orv::Transaction::kClassImported};
    filter.showSystemTransaction = true;

    sqlite3* plain = nullptr;
    sqlite3_open(profile.databasePath().c_str(), &plain);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain, kPlainRowsQuery, -1, &query, nullptr);
    const int64_t plainRows = stepEveryColumn(query);
    const int64_t readerRows = readEveryPage(*transactions, filter);
    if (plainRows == 0 || readerRows != plainRows) {
        const std::string message = "the reader handed out " + std::to_string(readerRows) +
                                    " rows, the plain query stepped " + std::to_string(plainRows);
        state.SkipWithError(message.c_str());
        sqlite3_finalize(query);
        sqlite3_close(plain);
        return;
    }
    double plainSeconds = 0;
    double readerSeconds = 0;
    for (auto _ : state) {
        ReaderClock::time_point start = ReaderClock::now();
        benchmark::DoNotOptimize(stepEveryColumn(query));
        plainSeconds += secondsSinceStart(start);

        start = ReaderClock::now();
        benchmark::DoNotOptimize(readEveryPage(*transactions, filter));
        const double elapsed = secondsSinceStart(start);
        readerSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    sqlite3_finalize(query);
    sqlite3_close(plain);
    state.counters["rows"] = static_cast<double>(plainRows);
    state.counters["ratio"] = plainSeconds > 0 ? readerSeconds / plainSeconds : 0;
}
BENCHMARK(BM_PagedReaderOfEveryRegisteredRow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

ORVANE_BENCH_PART_OF(ledger_bench);
