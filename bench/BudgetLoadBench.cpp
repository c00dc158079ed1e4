// The budget screen's loads for March 2025 on the shared ledger profile (with the monthly plans
// the budget benchmark adds), each as a ratio (the counter "ratio") to the ledger reads it is
// made of, measured in the same run:
// - the full load (both flows, totals, every category and the records of those without a
//   budget) against its two getBudgetArrayForPeriodFrom calls of load type 0;
// - the plan-only load (copies of the shown records, the new plans merged into them, totals and
//   the same lists) against its two calls of load type 1.
// The two sides take turns going first, so that neither always finds the caches the other
// warmed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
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
constexpr double kApril2025 = 1743465600;  // 2025-04-01 00:00 GMT
constexpr int kPlannedCategories = 30;

// Monthly plans since 2024 for the first 30 expense subcategories.
bool addMarchPlans(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::vector<std::string> keys =
        orv::bench::firstExpenseSubcategoryKeys(db, kPlannedCategories);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* rule = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, 4, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO planItem VALUES(?, ?, ?, 1704067200, 0, ?, 0, 'EUR', '', '')",
                       -1, &plan, nullptr);
    bool ok = rule && plan;
    for (size_t index = 0; ok && index < keys.size(); ++index) {
        const std::string line = "budget-load-" + keys[index];
        const std::string ruleKey = "rule-" + line;
        sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(rule) == SQLITE_DONE;
        sqlite3_reset(rule);
        sqlite3_bind_text(plan, 1, line.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(plan, 2, keys[index].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(plan, 3, 50 + 10 * double(index % 9));
        sqlite3_bind_text(plan, 4, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(plan) == SQLITE_DONE;
        sqlite3_reset(plan);
    }
    sqlite3_finalize(rule);
    sqlite3_finalize(plan);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok && static_cast<int>(keys.size()) == kPlannedCategories;
}

// Times the screen's load against the two ledger calls of the same load type.
void measureLoad(benchmark::State& state, int32_t loadType) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addMarchPlans);
        auto logic = profile.ok() ? profile.provider()->getLogic<orv::CategoryLogic>() : nullptr;
        if (!logic) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        const fnd::Date from(kMarch2025);
        const fnd::Date to(kApril2025 - 1);
        // What the screen shows before a plan-only load: a full load's records.
        const auto shown =
            BaseMainBudgetViewController::computeFigures(*logic, from, to, 0, {}, {});
        if (shown.expense.empty()) {
            state.SkipWithError("nothing budgeted in March");
            fnd::Clock::install(nullptr);
            return;
        }
        double plainSeconds = 0;
        double loadSeconds = 0;
        size_t records = 0;
        int64_t turn = 0;
        const auto plain = [&] {
            const BenchClock::time_point start = BenchClock::now();
            benchmark::DoNotOptimize(
                logic->getBudgetArrayForPeriodFrom(from, to, false, loadType).size());
            benchmark::DoNotOptimize(
                logic->getBudgetArrayForPeriodFrom(from, to, true, loadType).size());
            plainSeconds += orv::bench::secondsFrom(start);
        };
        for (auto _ : state) {
            if (turn % 2 == 0) {
                plain();
            }
            const BenchClock::time_point start = BenchClock::now();
            BaseMainBudgetViewController::Records expense;
            BaseMainBudgetViewController::Records income;
            if (loadType != 0) {
                expense = BaseMainBudgetViewController::copyRecords(shown.expense);
                income = BaseMainBudgetViewController::copyRecords(shown.income);
            }
            const auto figures = BaseMainBudgetViewController::computeFigures(
                *logic, from, to, loadType, std::move(expense), std::move(income));
            const double elapsed = orv::bench::secondsFrom(start);
            loadSeconds += elapsed;
            records = figures.expense.size() + figures.income.size() + figures.notExpense.size() +
                      figures.notIncome.size();
            state.SetIterationTime(elapsed);
            if (turn % 2 == 1) {
                plain();
            }
            ++turn;
        }
        state.counters["records"] = static_cast<double>(records);
        state.counters["ratio"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
    }
    fnd::Clock::install(nullptr);
}

void BM_BudgetScreenFullLoad(benchmark::State& state) {
    measureLoad(state, 0);
}
BENCHMARK(BM_BudgetScreenFullLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BudgetScreenPlanOnlyLoad(benchmark::State& state) {
    measureLoad(state, BaseMainBudgetViewController::kReloadPlan);
}
BENCHMARK(BM_BudgetScreenPlanOnlyLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

ORVANE_BENCH_MAIN(budget_load_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
