// The drill-down list's first load of a budget category (the rows of the category's registered
// and planned transactions in the period, ordered planned first, and the widest amount measured
// in the row font with the program's text measurer) for the busiest category of the ledger
// profile over the year 2025, as a ratio (the counter "ratio") to the transaction logic's
// category fetch that the load makes, measured in the same run. The busiest category is found
// with plain SQL over the split lines. Each iteration opens a new copy of the profile, so that
// the load is the first to read it, and times the fetch within the load.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchSQLite.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"

namespace {

using Clock = std::chrono::steady_clock;

// 2025-01-01 00:00 and 2025-12-31 23:59:59 GMT.
constexpr double kYearStart = 1735689600;
constexpr double kYearEnd = 1767225599;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BudgetDrillDownFirstLoad(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    std::string key;
    double loadSeconds = 0;
    double fetchSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
        auto transactions = profile.ok() ? profile.transactions() : nullptr;
        auto categories =
            transactions ? profile.provider()->getLogic<orv::CategoryLogic>() : nullptr;
        if (key.empty()) {
            key = orv::bench::busiestCategory(profile.databasePath(), kYearStart, kYearEnd);
        }
        auto category = categories ? categories->getCategory(key) : nullptr;
        if (!category) {
            state.SkipWithError("no profile or no category");
            break;
        }
        const fnd::Date from(kYearStart);
        const fnd::Date to(kYearEnd);
        // The load's steps on the profile just opened, the fetch timed on its own.
        const auto start = Clock::now();
        auto list = orv::TransactionsListViewController::fetchBudgetTransactions(
            *transactions, category, from, to);
        fetchSeconds += secondsSince(start);
        orv::TransactionsListViewController::orderBudgetTransactions(list);
        benchmark::DoNotOptimize(orv::TransactionsListViewController::widestAmount(list));
        const double elapsed = secondsSince(start);
        rows = list.size();
        loadSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    fnd::TextMeasurer::setShared(nullptr);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ratio"] = fetchSeconds > 0 ? loadSeconds / fetchSeconds : 0;
}
BENCHMARK(BM_BudgetDrillDownFirstLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

ORVANE_BENCH_MAIN(drill_down_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
