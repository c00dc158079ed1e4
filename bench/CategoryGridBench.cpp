// The category grid's load of the expense flow on the shared ledger profile (the top-level
// lists, the in-use checks of the deleted categories and this month's figures worked out on
// copies) as a ratio (the counter "ratio") to the month's figures of the same categories alone
// (CategoryLogic::fillCurrentBudgetForCategoryArray), measured in the same run. Before timing,
// the figures the load delivers must equal those the logic writes on the categories themselves.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using Grid = orv::CategoryCollectionViewController_v2;
using orv::bench::BenchClock;
using orv::bench::secondsFrom;

void BM_CategoryGridLoad(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
    auto categories = profile.ok() ? profile.provider()->getLogic<orv::CategoryLogic>() : nullptr;
    if (!categories) {
        state.SkipWithError("no profile");
        fnd::Clock::install(nullptr);
        return;
    }
    // The figures on copies must be those on the categories themselves.
    const auto shown = categories->arrayOutcomeCategory();
    categories->fillCurrentBudgetForCategoryArray(shown);
    const Grid::LoadResult check =
        Grid::loadCategories(*categories, nullptr, orv::Categories::kExpense, nullptr, {});
    for (const auto& category : shown) {
        auto found = check.figures.find(category->primaryKey());
        if (found == check.figures.end() ||
            std::fabs(found->second.plan - category->currentBudgetPlanSum()) > 1e-6 ||
            std::fabs(found->second.fact - category->currentBudgetFactSum()) > 1e-6) {
            state.SkipWithError(("figures differ for " + category->name()).c_str());
            fnd::Clock::install(nullptr);
            return;
        }
    }
    double loadSeconds = 0;
    double figuresSeconds = 0;
    size_t tiles = 0;
    size_t deleted = 0;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        const Grid::LoadResult result =
            Grid::loadCategories(*categories, nullptr, orv::Categories::kExpense, nullptr, {});
        const double elapsed = secondsFrom(start);
        tiles = result.items.size();
        deleted = result.deleted.size();

        start = BenchClock::now();
        categories->fillCurrentBudgetForCategoryArray(categories->arrayOutcomeCategory());
        figuresSeconds += secondsFrom(start);
        loadSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    fnd::Clock::install(nullptr);
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["deleted"] = static_cast<double>(deleted);
    state.counters["ratio"] = figuresSeconds > 0 ? loadSeconds / figuresSeconds : 0;
}
BENCHMARK(BM_CategoryGridLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

ORVANE_BENCH_MAIN(category_grid_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
