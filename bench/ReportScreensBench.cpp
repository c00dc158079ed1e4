// The transactions report's load on the shared ledger profile (100,000 registered transactions
// over ten years) for the year 2025: the selection, the grouping into sections by kind, the
// totals and the measured column widths, as a ratio (the counter "ratio") to the same selection
// followed by formatting each row's date, account and amount texts, measured in the same run.
// Texts are measured with the program's text measurer.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/model/Balance.h"
#include "app/model/Transaction.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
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

constexpr double kYearStart = 1735689600;  // 2025-01-01
constexpr double kYearEnd = 1767225599;    // 2025-12-31 23:59:59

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
            settings->setReportsCustomBeginDate(fnd::Date(kYearStart));
            settings->setReportsCustomEndDate(fnd::Date(kYearEnd));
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
    // The screen measures on the main thread: this one.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
