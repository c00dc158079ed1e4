// The calendar list's load of one six-week page (the fetch of the visible weeks, the day
// markers, the three lists of the month and the amount column) on the ledger profile with 500
// monthly plans, as a ratio to the fetchAllFromDate call it makes, measured in the same run
// (the counter "ratio"). The clock stands on 20 December 2025, within the profile's ten years.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/planner/BillsViewController.h"
#include "bench/BenchMain.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using PageClock = std::chrono::steady_clock;
using orv::BillsViewController;
using orv::OVDateBounds;
using orv::TransactionLogic;

constexpr int64_t kPlans = 500;

double secondsSince(PageClock::time_point start) {
    return std::chrono::duration<double>(PageClock::now() - start).count();
}

// 500 monthly plans spread over the year before the clock, so that the page holds overdue,
// planned and registered days.
bool addMonthlyPlans(const std::filesystem::path& database) {
    std::vector<orv::bench::BenchPlan> plans;
    for (int64_t i = 0; i < kPlans; ++i) {
        orv::bench::BenchPlan plan;
        plan.key = "calendar-plan-" + std::to_string(i);
        plan.periodicityType = 4;
        plan.amount = 10 + double(i % 97);
        plan.description = "Plan " + std::to_string(i);
        plan.date = 1734696000 + double(i) * 62000;
        plan.accountKey = "ACCOUNT-" + std::to_string((i % 10) * 4);
        plan.classType = 1;
        plans.push_back(plan);
    }
    return orv::bench::LedgerBenchProfile::addPlans(database, plans);
}

void BM_CalendarPageLoad(benchmark::State& state) {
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
        const fnd::Date monthStart = OVDateBounds::startOfMonth(now);
        const fnd::Date monthEnd = OVDateBounds::endOfMonth(now);
        const fnd::Date start = OVDateBounds::startOfWeek(monthStart);
        const fnd::Date end = OVDateBounds::endOfWeek(monthEnd);
        double plainSeconds = 0;
        double loadSeconds = 0;
        size_t rows = 0;
        int64_t turn = 0;
        const auto plain = [&] {
            const PageClock::time_point began = PageClock::now();
            benchmark::DoNotOptimize(logic
                                         .fetchAllFromDate(start, end,
                                                           TransactionLogic::kFetchRegistered |
                                                               TransactionLogic::kFetchPlanned)
                                         .size());
            plainSeconds += secondsSince(began);
        };
        for (auto _ : state) {
            if (turn % 2 == 0) {
                plain();
            }
            const PageClock::time_point began = PageClock::now();
            auto page = BillsViewController::loadCalendarPage(logic, start, end, monthStart,
                                                              monthEnd, now, true);
            const double elapsed = secondsSince(began);
            loadSeconds += elapsed;
            rows = page ? page->overdue.size() + page->planned.size() + page->registered.size() : 0;
            state.SetIterationTime(elapsed);
            if (turn % 2 == 1) {
                plain();
            }
            ++turn;
        }
        state.counters["rows"] = double(rows);
        state.counters["ratio"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_CalendarPageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

ORVANE_BENCH_MAIN(calendar_page_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
