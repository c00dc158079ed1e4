// The loads of the future balance and net worth report screens on the shared ledger profile
// (100,000 registered transactions over ten years, 40 accounts) with 100 recurring plans, over
// a year. Each is a ratio (the counter "ratio") to the engine call it is built on, measured in
// the same run:
// - the future balance screen's load (the engine's lines, merged into one, and the mask index)
//   to dataFutureBalance alone;
// - the net worth screen's load to dataNetWorthReport alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "app/screens/reports/ReportFutureBalanceViewController.h"
#include "app/screens/reports/ReportNetWorthViewController.h"
#include "app/settings/SettingsHandler.h"
#include "app/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"

namespace {

constexpr double kYearBegin = 1751328000;  // 2025-07-01
constexpr double kYearEnd = 1782863999;    // 2026-06-30 23:59:59

bool addScreenPlans(const std::filesystem::path& database) {
    return orv::bench::LedgerBenchProfile::addPlans(
        database, orv::bench::LedgerBenchProfile::recurringPlans("SCREEN-PLAN-", 100,
                                                                 orv::bench::kBenchProfileNow));
}

struct ScreenBenchProfile {
    ScreenBenchProfile() : profile(ORVANE_BENCH_CACHE, addScreenPlans) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (settings) {
            settings->setReportsPeriodType(0);
            settings->setReportsCustomBeginDate(fnd::Date(kYearBegin));
            settings->setReportsCustomEndDate(fnd::Date(kYearEnd));
            settings->setFutureBalanceShowMergedData(true);
        }
    }
    bool ok() const { return settings && engine; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
};

void BM_FutureBalanceScreenLoad(benchmark::State& state) {
    orv::bench::onBenchProfile<ScreenBenchProfile>(state, [&](ScreenBenchProfile& bench) {
        // One untimed pass, so that neither side pays for the cold caches.
        benchmark::DoNotOptimize(bench.engine->dataFutureBalance());
        orv::bench::measureRatio(
            state,
            [&] {
                const auto made = orv::ReportFutureBalanceViewController::compute(
                    *bench.engine, true, orv::OVDateBounds::today());
                return made.lines.empty() ? 0 : made.lines[0]->valueArray().size();
            },
            [&] { return static_cast<double>(bench.engine->dataFutureBalance().size()); });
    });
}
BENCHMARK(BM_FutureBalanceScreenLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_NetWorthScreenLoad(benchmark::State& state) {
    orv::bench::onBenchProfile<ScreenBenchProfile>(state, [&](ScreenBenchProfile& bench) {
        benchmark::DoNotOptimize(bench.engine->dataNetWorthReport());
        orv::bench::measureRatio(
            state,
            [&] { return orv::ReportNetWorthViewController::computeSeries(*bench.engine).size(); },
            [&] {
                const auto values = bench.engine->dataNetWorthReport();
                return static_cast<double>(values ? values->size() : 0);
            });
    });
}
BENCHMARK(BM_NetWorthScreenLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
