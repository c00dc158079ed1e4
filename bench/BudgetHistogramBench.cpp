// The budget histogram's bars for a parent category on the shared ledger profile (with monthly
// plans on its first 30 expense subcategories): the 19 monthly bars of a full-screen large
// tablet around March 2025, each computed as the screen's fill computes it
// (`computeHistogramFigures`, plan and fact), as a ratio (the counter "ratio") to the 38 plan
// and fact sums of the ledger they are made of, measured in the same run. The two sides take
// turns going first, so that neither always finds the caches the other warmed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSQLite.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using orv::BaseMainBudgetViewController;
using orv::bench::BenchClock;

constexpr double kMarch2025 = 1740787200;  // 2025-03-01 00:00 GMT
constexpr int kPlannedCategories = 30;
// A full-screen large tablet: 1306 points of 74-point bars, nine on each side.
constexpr int64_t kHalf = 9;

// Gives each of the first 30 expense subcategories one rule row and one plan row, all in a single
// transaction. Answers false when the file cannot be opened, a statement fails or fewer than 30
// categories are found.
bool addMonthlyPlans(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, so it has to be closed
        // here too.
        sqlite3_close(db);
        return false;
    }
    const std::vector<std::string> keys =
        orv::bench::firstExpenseSubcategoryKeys(db, kPlannedCategories);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* rule = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, 4, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_stmt* plan = nullptr;
    // The plans start at 1704067200, 2024-01-01 00:00 GMT, ahead of the earliest bar (June 2024),
    // and the 0 after it leaves them without an end, so one line per category covers the whole
    // range of bars.
    sqlite3_prepare_v2(db,
                       "INSERT INTO planItem VALUES(?, ?, ?, 1704067200, 0, ?, 0, 'EUR', '', '')",
                       -1, &plan, nullptr);
    // A statement that failed to prepare is null; the loop is then skipped and the transaction
    // rolled back.
    bool ok = rule && plan;
    for (size_t index = 0; ok && index < keys.size(); ++index) {
        const std::string line = "budget-load-" + keys[index];
        const std::string ruleKey = "rule-" + line;
        // SQLITE_TRANSIENT makes SQLite copy the text: the strings die with this pass of the loop,
        // while a reset statement keeps its bindings.
        sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(rule) == SQLITE_DONE;
        // A stepped statement must be reset before it takes new bindings for the next category.
        sqlite3_reset(rule);
        sqlite3_bind_text(plan, 1, line.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(plan, 2, keys[index].c_str(), -1, SQLITE_TRANSIENT);
        // Amounts run from 50 to 130 in steps of 10 and then repeat: index 8 gives 130, index 9
        // gives 50 again.
        sqlite3_bind_double(plan, 3, 50 + 10 * double(index % 9));
        sqlite3_bind_text(plan, 4, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(plan) == SQLITE_DONE;
        sqlite3_reset(plan);
    }
    // Finalizing comes before the close, since sqlite3_close refuses a connection that still has
    // open statements. A null statement is harmless here.
    sqlite3_finalize(rule);
    sqlite3_finalize(plan);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok && static_cast<int>(keys.size()) == kPlannedCategories;
}

void BM_BudgetHistogramParentBars(benchmark::State& state) {
    // The installed clock outlives this function unless it is taken out, so each return path
    // installs null again.
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addMonthlyPlans);
        auto provider = profile.ok() ? profile.provider() : nullptr;
        auto categories = provider ? provider->getLogic<orv::CategoryLogic>() : nullptr;
        auto plans = provider ? provider->getLogic<orv::PlanItemLogic>() : nullptr;
        if (!categories || !plans) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        // The parent with the most subcategories, as the parent container shows it.
        std::shared_ptr<orv::Categories> parent;
        // The strict comparison keeps the first parent found when two have equally many
        // subcategories.
        for (const auto& category : categories->arrayOutcomeCategory()) {
            if (category && category->hasSubcategoriesStrong() &&
                (!parent || category->categoryArrayForBudget().size() >
                                parent->categoryArrayForBudget().size())) {
                parent = category;
            }
        }
        if (!parent) {
            state.SkipWithError("no parent category");
            fnd::Clock::install(nullptr);
            return;
        }
        const auto list = parent->categoryArrayForBudget();
        const auto currency = std::dynamic_pointer_cast<orv::Currency>(provider->defaultCurrency());
        struct Bar {
            fnd::Date from;
            fnd::Date to;
        };
        std::vector<Bar> bars;
        // Both ends are included, so i runs from -9 to 9: 19 bars, June 2024 to December 2025.
        for (int64_t i = -kHalf; i <= kHalf; ++i) {
            const fnd::Date from = orv::OVDateBounds::dateByAddingCalendarUnit(
                fnd::Date(kMarch2025), fnd::CalendarUnitMonth, i);
            const fnd::Date next =
                orv::OVDateBounds::dateByAddingCalendarUnit(from, fnd::CalendarUnitMonth, 1);
            // A bar ends at the end of the day before the next month starts, which works for
            // months of any length: for February 2025, one day back from 1 March is 28 February.
            bars.push_back(
                {from, orv::OVDateBounds::endOfDay(orv::OVDateBounds::dateByAddingCalendarUnit(
                           next, fnd::CalendarUnitDay, -1))});
        }
        double plainSeconds = 0;
        double barSeconds = 0;
        double planned = 0;
        int64_t turn = 0;
        // The floor: one plan and one fact sum per bar, over the same categories, dates and
        // currency as the timed side. It adds its own time to plainSeconds, which stays out of the
        // reported iteration time.
        const auto plain = [&] {
            const BenchClock::time_point start = BenchClock::now();
            for (const auto& bar : bars) {
                benchmark::DoNotOptimize(
                    plans->planSumForCategoryArray(list, bar.from, bar.to, currency, 0));
                benchmark::DoNotOptimize(
                    plans->factSumForCategoryArray(list, bar.from, bar.to, currency, 0));
            }
            plainSeconds += orv::bench::secondsFrom(start);
        };
        for (auto _ : state) {
            // Even turns run the plain sums first and odd turns run them last, so each iteration
            // runs them exactly once and both totals cover the same number of rounds.
            if (turn % 2 == 0) {
                plain();
            }
            const BenchClock::time_point start = BenchClock::now();
            // Reset in each iteration, so the counter shows the plan total of one round of bars
            // and not a sum over all iterations.
            planned = 0;
            for (const auto& bar : bars) {
                const auto figures = BaseMainBudgetViewController::computeHistogramFigures(
                    *plans, bar.from, bar.to, list, BaseMainBudgetViewController::kContentParent,
                    currency, BaseMainBudgetViewController::kFillAll);
                planned += figures.planSum;
            }
            const double elapsed = orv::bench::secondsFrom(start);
            barSeconds += elapsed;
            state.SetIterationTime(elapsed);
            if (turn % 2 == 1) {
                plain();
            }
            ++turn;
        }
        state.counters["bars"] = static_cast<double>(bars.size());
        state.counters["planned"] = planned;
        // Both sides are totals over the same iterations, so their quotient needs no division by
        // the iteration count.
        state.counters["ratio"] = plainSeconds > 0 ? barSeconds / plainSeconds : 0;
    }
    // The block above has ended by now, so the profile and its logics were destroyed with the
    // bench clock still installed.
    fnd::Clock::install(nullptr);
}
// Manual time makes the library report what SetIterationTime was given; the wall time of the loop
// would include the plain sums. Ten iterations, an even number, let each side go first five times.
BENCHMARK(BM_BudgetHistogramParentBars)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

// Registration precedes the run because the benchmark asks the provider for its logics by type.
ORVANE_BENCH_MAIN(budget_histogram_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
