// The export writers on the shared ledger profile (100,000 registered transactions over ten
// years in 40 accounts), each as a ratio (the counter "ratio") to the plain SQLite work it
// needs, measured in the same run:
// - the CSV of every row (selection, running balances of every account, the text), to the
//   rows joined with their split lines stepped to the end plus one balance-before per account;
// - the QIF of every row, to the same rows with their split lines;
// - the cash-flow months of one year (report type 4), to the GROUP BY month of the split lines.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ReportWriters.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"

namespace {

using orv::bench::PlainQuery;

// Both ends are compared inclusively in the row queries, so the last second of 2025 belongs to the
// range. The end also closes the one-year period: from kYearBegin to kAllRowsEnd is 31,535,999
// seconds, which is 365 days less one second.
constexpr double kAllRowsBegin = 1451606400;  // 2016-01-01
constexpr double kAllRowsEnd = 1767225599;    // 2025-12-31 23:59:59
constexpr double kYearBegin = 1735689600;     // 2025-01-01

// The LEFT JOIN keeps a transaction that has no split line, as one row with null line columns,
// while a transaction with three lines comes back as three rows. The two placeholders take the
// begin and the end, in that order.
constexpr const char* kRowsWithLines =
    "SELECT t.*, s.categoryPrimaryKey, s.sum FROM transactions t LEFT JOIN splitTransaction s "
    "ON s.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 AND "
    "(t.transactionClassType = 0 OR t.transactionClassType = 3) AND t.date >= ? AND t.date <= ? "
    "ORDER BY t.date DESC";

// Holds one opened profile with the report objects built on it. A step that fails in the
// constructor leaves the later pointers null instead of throwing, and ok() tells the outcome.
struct ExportBenchProfile {
    ExportBenchProfile() : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        // The handler is asked for again after the reopening, so the cast below sees the new
        // answer and not the missing one.
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        // The cast gives null for a missing handler or one of another type, and then no writers
        // are made.
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (settings && engine) {
            // The full ten years are the starting period. The CSV and QIF benchmarks rely on it,
            // and only the cash-flow one narrows it.
            period(kAllRowsBegin, kAllRowsEnd);
            writers = std::make_unique<orv::ReportWriters>(engine);
        }
    }
    bool ok() const { return settings && engine && writers; }
    // The range travels through the settings because dataCSV and dataQIF take no dates, so it has
    // to be set before they are called.
    void period(double begin, double end) {
        settings->setReportsPeriodType(0);
        settings->setReportsCustomBeginDate(fnd::Date(begin));
        settings->setReportsCustomEndDate(fnd::Date(end));
    }

    // Declared first so that it is destroyed last, after the writers, the engine and the settings
    // obtained from it.
    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
    std::unique_ptr<orv::ReportWriters> writers;
};

void BM_ExportCSV(benchmark::State& state) {
    orv::bench::onBenchProfile<ExportBenchProfile>(state, [&](ExportBenchProfile& bench) {
        PlainQuery rows(bench.profile.databasePath(), kRowsWithLines);
        // The strict date < ? ends just where the row query's date >= ? begins, so no transaction
        // falls in both. The date's placeholder stands before the account's, as run is given the
        // number first and the key second.
        PlainQuery before(bench.profile.databasePath(),
                          "SELECT SUM(sum) FROM transactions WHERE isDeleted = 0 AND "
                          "(transactionClassType = 0 OR transactionClassType = 3) AND date < ? "
                          "AND cashFlowPrimaryKey = ?");
        const auto accounts = bench.profile.accounts();
        orv::bench::measureRatio(
            state,
            [&] {
                // The selection is made inside the measured step, so its cost counts along with
                // the writing of the text.
                const auto selected = bench.engine->dataCSV();
                benchmark::DoNotOptimize(bench.writers->createReportCSV(selected, {}, {}));
                return selected.size();
            },
            [&] {
                // One pass over the rows and one balance query per account: 40 accounts make 41
                // runs.
                double total = rows.run({kAllRowsBegin, kAllRowsEnd});
                for (const auto& account : accounts) {
                    total += before.run({kAllRowsBegin}, {account->primaryKey()});
                }
                return total;
            });
    });
}
// With UseManualTime the library reports the times handed to it for each iteration, not the length
// of the whole loop body.
BENCHMARK(BM_ExportCSV)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportQIF(benchmark::State& state) {
    orv::bench::onBenchProfile<ExportBenchProfile>(state, [&](ExportBenchProfile& bench) {
        PlainQuery rows(bench.profile.databasePath(), kRowsWithLines);
        orv::bench::measureRatio(
            state,
            [&] {
                const auto selected = bench.engine->dataQIF();
                benchmark::DoNotOptimize(bench.writers->createReportQIF(selected, {}, {}, true));
                return selected.size();
            },
            [&] {
                return rows.run({kAllRowsBegin, kAllRowsEnd});
            });
    });
}
BENCHMARK(BM_ExportQIF)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CashFlowMonths(benchmark::State& state) {
    orv::bench::onBenchProfile<ExportBenchProfile>(state, [&](ExportBenchProfile& bench) {
        // Must come before the measured call, since the constructor left the period at ten years.
        bench.period(kYearBegin, kAllRowsEnd);
        auto categories = bench.profile.provider()->getLogic<orv::CategoryLogic>();
        // Income categories come first and the outcome ones are appended, all before the measuring
        // starts.
        orv::ReportWriters::CategoryList roots = categories->arrayIncomeCategory();
        for (const auto& category : categories->arrayOutcomeCategory()) {
            roots.push_back(category);
        }
        // Grouping by columns 1 and 2 gives a month up to two rows, type 1 and the rest, so the
        // year yields at most 24. Each line is divided by the rate of its account's currency: a
        // sum of 100 at a rate of 1.25 adds 80. The inner joins drop transactions without a line,
        // an account or a currency.
        PlainQuery months(
            bench.profile.databasePath(),
            "SELECT strftime('%Y-%m', t.date, 'unixepoch'), t.transactionType = 1, "
            "SUM(s.sum / c.rate) FROM transactions t JOIN splitTransaction s ON "
            "s.transactionsPrimaryKey = t.primaryKey JOIN balance b ON b.primaryKey = "
            "t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 "
            "AND (t.transactionClassType = 0 OR t.transactionClassType = 3) AND t.transactionType "
            "NOT IN (2, 7, 8) AND t.date >= ? AND t.date <= ? GROUP BY 1, 2");
        orv::bench::measureRatio(
            state,
            [&] { return bench.writers->createCashFlowTextReportItemsWithData(roots, 2).size(); },
            [&] {
                return months.run({kYearBegin, kAllRowsEnd});
            });
    });
}
BENCHMARK(BM_CashFlowMonths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(export_bench) {
    // The registrations come before the run because each profile looks up its logics and settings
    // handler while the benchmarks are running.
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
