// Frequent-transaction suggestions over the ledger profile, every phase run (a limit no phase
// reaches), as a ratio to one plain SQLite join stepping the (transaction, category, date) rows
// of the longest span they read, the last three whole months (the counter "ratio"). The clock
// stands on 20 December 2025, within the profile's ten years.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"
#include "bench/BenchMain.h"
#include "platform/foundation/Clock.h"

namespace {

using SuggestionClock = std::chrono::steady_clock;

// The join gives one row per split, so a transaction with two splits is stepped twice. The span is
// half-open: a row dated exactly ?2 is left out.
constexpr const char* kPlainSpanQuery =
    "SELECT s.transactionsPrimaryKey, s.categoryPrimaryKey, t.date FROM splitTransaction s "
    "JOIN transactions t ON s.transactionsPrimaryKey = t.primaryKey WHERE t.date >= ?1 AND "
    "t.date < ?2 AND t.transactionClassType = 0 AND t.transactionType IN (0, 1) AND "
    "t.isDeleted = 0";

double secondsSince(SuggestionClock::time_point start) {
    return std::chrono::duration<double>(SuggestionClock::now() - start).count();
}

// Reading the columns makes SQLite decode each row, so the baseline pays for fetching values and
// not only for moving the cursor. The closing reset readies the statement for the next pass.
int64_t stepSpan(sqlite3_stmt* query) {
    int64_t rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(query, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(query, 1));
        benchmark::DoNotOptimize(sqlite3_column_int64(query, 2));
        ++rows;
    }
    sqlite3_reset(query);
    return rows;
}

void BM_FrequentSuggestionsEveryPhase(benchmark::State& state) {
    // Installed before the profile is opened, so code reading the shared clock sees this date from
    // the start. Both ways out install null again.
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1766232000));  // 2025-12-20 12:00
    fnd::Clock::install(clock);
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
        if (!profile.ok()) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        auto transactions = profile.transactions();
        profile.provider()->setRepeatTransactionsCount(1000000);

        const fnd::Date month = orv::OVDateBounds::startOfMonth(clock->now());
        // With the clock on 20 December 2025, month is 1 December and from is 1 September, so the
        // span covers September, October and November.
        const fnd::Date from =
            orv::OVDateBounds::dateByAddingCalendarUnit(month, fnd::CalendarUnitMonth, -3);
        sqlite3* plain = nullptr;
        sqlite3_open(profile.databasePath().c_str(), &plain);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(plain, kPlainSpanQuery, -1, &query, nullptr);
        // Bound once for all passes, because sqlite3_reset keeps a statement's bindings.
        sqlite3_bind_double(query, 1, from.timeIntervalSince1970());
        sqlite3_bind_double(query, 2, month.timeIntervalSince1970());
        // This untimed pass counts the rows and warms the plain connection's page cache before
        // measuring. An empty span would give the ratio nothing to compare with.
        const int64_t spanRows = stepSpan(query);
        if (spanRows == 0) {
            state.SkipWithError("the profile has no history in the span");
        } else {
            double plainSeconds = 0;
            double suggestionSeconds = 0;
            size_t suggestions = 0;
            for (auto _ : state) {
                SuggestionClock::time_point start = SuggestionClock::now();
                benchmark::DoNotOptimize(stepSpan(query));
                plainSeconds += secondsSince(start);

                start = SuggestionClock::now();
                // The returned temporary is destroyed within this statement, so the measured time
                // includes freeing the suggestions.
                suggestions = transactions->frequentTransactionsExeptPlan({}).size();
                const double elapsed = secondsSince(start);
                suggestionSeconds += elapsed;
                // Only the suggestion time is reported for the iteration; the plain pass shows up
                // solely through the ratio.
                state.SetIterationTime(elapsed);
            }
            state.counters["spanRows"] = static_cast<double>(spanRows);
            state.counters["suggestions"] = static_cast<double>(suggestions);
            // Both sums cover the same iterations, so they divide directly: 50 ms over 10 ms gives
            // 5.
            state.counters["ratio"] = plainSeconds > 0 ? suggestionSeconds / plainSeconds : 0;
        }
        // Finalized first, since sqlite3_close refuses to close a connection that still has a
        // prepared statement.
        sqlite3_finalize(query);
        sqlite3_close(plain);
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_FrequentSuggestionsEveryPhase)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

ORVANE_BENCH_PART_OF(ledger_bench);
