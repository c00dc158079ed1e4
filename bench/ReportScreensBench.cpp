// Report screens' loads on the shared ledger profile (100,000 registered transactions over ten
// years, 40 accounts), each a ratio (the counter "ratio") to what it is built on, measured in
// the same run:
// - with 100 recurring plans added, over a year: the future balance screen's load (the engine's
//   lines, merged into one, and the mask index) to dataFutureBalance alone, and the net worth
//   screen's load to dataNetWorthReport alone;
// - for the year 2025: the transactions report's load (the selection, the grouping into sections
//   by kind, the totals and the column widths measured with the program's text measurer) to the
//   same selection followed by formatting each row's date, account and amount texts.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/model/Balance.h"
#include "app/model/Transaction.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "app/screens/reports/ReportFutureBalanceViewController.h"
#include "app/screens/reports/ReportNetWorthViewController.h"
#include "app/screens/reports/ReportTransactionsViewController.h"
#include "app/settings/SettingsHandler.h"
#include "app/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/UIClasses.h"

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



constexpr double kCalendarYearStart = 1735689600;  // 2025-01-01
constexpr double kCalendarYearEnd = 1767225599;    // 2025-12-31 23:59:59

struct TransactionsReportBench {
    TransactionsReportBench() : profile(ORVANE_BENCH_CACHE) {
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
            settings->setReportsCustomBeginDate(fnd::Date(kCalendarYearStart));
            settings->setReportsCustomEndDate(fnd::Date(kCalendarYearEnd));
        }
        screen = orv::ReportTransactionsViewController::instantiate();
        screen->setReportType(6);
    }
    bool ok() const { return settings && engine && screen; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
    std::shared_ptr<orv::ReportTransactionsViewController> screen;
};

void BM_TransactionsReportLoad(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::bench::onBenchProfile<TransactionsReportBench>(state, [&](TransactionsReportBench& bench) {
        orv::bench::measureRatio(
            state,
            [&] {
                const auto list = bench.engine->dataTransactions();
                const auto sections = bench.screen->sectionsForTransactions(list);
                size_t measured = 0;
                for (const auto& section : sections) {
                    measured += section->columnWidths().size();
                }
                return list.size() + measured;
            },
            [&] {
                const auto list = bench.engine->dataTransactions();
                size_t characters = 0;
                for (const auto& transaction : list) {
                    characters += bench.screen->dateStringForTransaction(*transaction).size();
                    characters += transaction->cashFlow() ? transaction->cashFlow()->name().size()
                                                          : 0;
                    characters += bench.screen->amountStringForTransaction(*transaction).size();
                }
                return double(characters);
            });
    });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_TransactionsReportLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The transactions report measures its texts on the main thread: this one.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
