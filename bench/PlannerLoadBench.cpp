// The planner's loads on the ledger profile with 500 monthly plans, each as a ratio to the
// ledger reads it is made of, measured in the same run (the counter "ratio"):
// - the full load (due soon with every overdue occurrence, paid today, the amount column)
//   against the two fetchAllFromDate calls it makes;
// - the suggestions' load (held global queue, suggestions, amount column) against
//   frequentTransactionsExeptPlan alone.
// The clock stands on 20 December 2025, within the profile's ten years.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using PlannerClock = std::chrono::steady_clock;
using orv::MainBillsViewController;
using orv::TransactionLogic;

constexpr int64_t kPlans = 500;
constexpr int64_t kReminderSetting = 2;  // three days ahead

double secondsSince(PlannerClock::time_point start) {
    return std::chrono::duration<double>(PlannerClock::now() - start).count();
}

// 500 monthly plans on the first account, their first dates spread over the year before the
// clock, so that most of them have overdue occurrences.
bool addMonthlyPlans(const std::filesystem::path& database) {
    std::vector<orv::bench::BenchPlan> plans;
    for (int64_t i = 0; i < kPlans; ++i) {
        orv::bench::BenchPlan plan;
        plan.key = "planner-plan-" + std::to_string(i);
        plan.periodicityType = 4;
        plan.amount = 10 + double(i % 97);
        plan.description = "Plan " + std::to_string(i);
        plan.date = 1734696000 + double(i) * 62000;  // from 20 December 2024, every 17 hours
        plan.accountKey = "ACCOUNT-" + std::to_string((i % 10) * 4);
        plan.classType = 1;
        plans.push_back(plan);
    }
    return orv::bench::LedgerBenchProfile::addPlans(database, plans);
}

void BM_PlannerFullLoad(benchmark::State& state) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1766232000));  // 2025-12-20 12:00
    fnd::Clock::install(clock);
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addMonthlyPlans);
        if (!profile.ok()) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        auto& logic = *profile.transactions();
        const fnd::Date now = clock->now();
        const fnd::Date today = orv::OVDateBounds::startOfDay(now);
        const fnd::Date windowEnd =
            MainBillsViewController::dueSoonWindowEnd(today, kReminderSetting);
        double plainSeconds = 0;
        double loadSeconds = 0;
        size_t dueSoon = 0;
        // The two sides take turns going first, so that neither always finds the caches the
        // other warmed.
        int64_t turn = 0;
        const auto plain = [&] {
            const PlannerClock::time_point start = PlannerClock::now();
            benchmark::DoNotOptimize(
                logic.fetchAllFromDate(today, windowEnd, TransactionLogic::kFetchOverdue).size());
            benchmark::DoNotOptimize(logic
                                         .fetchAllFromDate(today,
                                                           orv::OVDateBounds::endOfDay(today),
                                                           TransactionLogic::kFetchRegistered)
                                         .size());
            plainSeconds += secondsSince(start);
        };
        for (auto _ : state) {
            if (turn % 2 == 0) {
                plain();
            }
            const PlannerClock::time_point start = PlannerClock::now();
            auto loaded =
                MainBillsViewController::loadLists(logic, now, kReminderSetting, {}, true);
            const double elapsed = secondsSince(start);
            loadSeconds += elapsed;
            dueSoon = loaded ? loaded->dueSoon.size() : 0;
            state.SetIterationTime(elapsed);
            if (turn % 2 == 1) {
                plain();
            }
            ++turn;
        }
        state.counters["dueSoon"] = double(dueSoon);
        state.counters["ratio"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_PlannerFullLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_PlannerSuggestionsLoad(benchmark::State& state) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1766232000));
    fnd::Clock::install(clock);
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addMonthlyPlans);
        if (!profile.ok()) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        profile.provider()->setRepeatTransactionsCount(2);
        auto& logic = *profile.transactions();
        auto lists =
            MainBillsViewController::loadLists(logic, clock->now(), kReminderSetting, {}, true);
        if (!lists) {
            state.SkipWithError("no lists");
            fnd::Clock::install(nullptr);
            return;
        }
        double plainSeconds = 0;
        double loadSeconds = 0;
        int64_t turn = 0;
        const auto plain = [&] {
            const PlannerClock::time_point start = PlannerClock::now();
            benchmark::DoNotOptimize(logic.frequentTransactionsExeptPlan(lists->dueSoon).size());
            plainSeconds += secondsSince(start);
        };
        for (auto _ : state) {
            if (turn % 2 == 0) {
                plain();
            }
            const PlannerClock::time_point start = PlannerClock::now();
            auto loaded =
                MainBillsViewController::loadSuggestions(logic, lists->dueSoon, lists->paid, true);
            benchmark::DoNotOptimize(loaded.frequent.size());
            const double elapsed = secondsSince(start);
            loadSeconds += elapsed;
            state.SetIterationTime(elapsed);
            if (turn % 2 == 1) {
                plain();
            }
            ++turn;
        }
        state.counters["ratio"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_PlannerSuggestionsLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

ORVANE_BENCH_MAIN(planner_load_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
