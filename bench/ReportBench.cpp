// The report engine on the shared ledger profile (100,000 registered transactions over ten
// years, with 500 recurring plans added to its copy), each computation as a ratio (the counter
// "ratio") to the plain SQLite work it needs, measured in the same run:
// - dataFactReport over all rows, to the filtered transactions joined with their split lines
//   and summed per category;
// - dataAssetsLiabilities without a date, to one GROUP BY per account over the registered rows;
//   twelve month-end snapshots, to twelve such queries bounded by the month ends;
// - dataTransactions over all rows, to the filtered SELECT stepped to its end;
// - dataForPlannedTransactions for the next 90 days, to the SELECT of the plan masters and
//   stored planned rows it reads; dataForPlannedOccurrences (the same occurrences as views of
//   their records) to the same SELECT.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using orv::bench::PlainQuery;

constexpr double kAllRowsBegin = 1451606400;  // 2016-01-01
constexpr double kAllRowsEnd = 1767225599;    // 2025-12-31 23:59:59
constexpr int kRecurringPlans = 500;

// 500 recurring plans (monthly and weekly, a tenth automatic) that started up to a year ago.
bool addReportPlans(const std::filesystem::path& database) {
    return orv::bench::LedgerBenchProfile::addPlans(
        database, orv::bench::LedgerBenchProfile::recurringPlans("REPORT-PLAN-", kRecurringPlans,
                                                                 orv::bench::kBenchProfileNow));
}

// The profile with its settings, the engine, and the report period over every row.
struct ReportBenchProfile {
    ReportBenchProfile() : profile(ORVANE_BENCH_CACHE, addReportPlans) {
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
            settings->setReportsCustomBeginDate(fnd::Date(kAllRowsBegin));
            settings->setReportsCustomEndDate(fnd::Date(kAllRowsEnd));
            settings->setPlanTransactionsReportPeriodType(10);
        }
    }
    bool ok() const { return settings && engine; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
};

void BM_FactReport(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        PlainQuery plain(bench.profile.databasePath(),
                         "SELECT s.categoryPrimaryKey, SUM(s.sum) FROM transactions t JOIN "
                         "splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey WHERE "
                         "t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND "
                         "t.transactionType NOT IN (7, 8) AND t.date >= ? AND t.date <= ? "
                         "GROUP BY s.categoryPrimaryKey");
        orv::bench::measureRatio(
            state,
            [&] {
                const auto roots = bench.engine->dataFactReport();
                return roots[0]->items().size() + roots[1]->items().size();
            },
            [&] {
                return plain.run({kAllRowsBegin, kAllRowsEnd});
            });
    });
}
BENCHMARK(BM_FactReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr const char* kBalancesPerAccount =
    "SELECT cashFlowPrimaryKey, SUM(sum) FROM transactions WHERE isDeleted = 0 AND "
    "(transactionClassType = 0 OR transactionClassType = 3) AND date <= ? "
    "GROUP BY cashFlowPrimaryKey";

void BM_AssetsLiabilities(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        PlainQuery plain(bench.profile.databasePath(), kBalancesPerAccount);
        orv::bench::measureRatio(
            state,
            [&] { return bench.engine->dataAssetsLiabilities(std::nullopt)[0]->items().size(); },
            [&] { return plain.run({kAllRowsEnd}); });
    });
}
BENCHMARK(BM_AssetsLiabilities)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TwelveMonthEnds(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        std::vector<fnd::Date> ends;
        fnd::Date month = orv::OVDateBounds::startOfMonth(fnd::Date::now());
        for (int i = 0; i < 12; ++i) {
            ends.insert(ends.begin(), orv::OVDateBounds::endOfMonth(month));
            month = orv::OVDatePeriods::dateByAddingMonths(month, -1).value_or(month);
        }
        PlainQuery plain(bench.profile.databasePath(), kBalancesPerAccount);
        orv::bench::measureRatio(
            state,
            [&] {
                size_t rows = 0;
                for (const auto& end : ends) {
                    rows += bench.engine->dataAssetsLiabilities(end).size();
                }
                return rows;
            },
            [&] {
                double total = 0;
                for (const auto& end : ends) {
                    total += plain.run({end.timeIntervalSince1970()});
                }
                return total;
            });
    });
}
BENCHMARK(BM_TwelveMonthEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Transactions(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        PlainQuery plain(bench.profile.databasePath(),
                         "SELECT * FROM transactions WHERE isDeleted = 0 AND date >= ? AND "
                         "date <= ? AND (transactionType <> 7 AND transactionType <> 8) AND "
                         "(transactionClassType = 0 OR transactionClassType = 3) ORDER BY date");
        orv::bench::measureRatio(
            state, [&] { return bench.engine->dataTransactions().size(); },
            [&] {
                return plain.run({kAllRowsBegin, kAllRowsEnd});
            });
    });
}
BENCHMARK(BM_Transactions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The plan masters and stored planned rows of the next 90 days, as the planned report reads
// them, with `list` (the report's own work on them) to the SELECT of those rows.
void measurePlanned(benchmark::State& state, ReportBenchProfile& bench,
                    const std::function<size_t()>& list) {
    const fnd::Date today = orv::OVDateBounds::startOfDay(fnd::Date::now());
    const double end =
        orv::OVDateBounds::endOfDay(fnd::Date(today.timeIntervalSince1970() + 89 * 86400.0))
            .timeIntervalSince1970();
    PlainQuery plain(bench.profile.databasePath(),
                     "SELECT * FROM transactions WHERE isDeleted = 0 AND (date >= ? OR "
                     "transactionClassType = 1 OR transactionClassType = 2) AND date <= ? "
                     "AND (transactionType <> 7 AND transactionType <> 8) AND "
                     "(transactionClassType = 1 OR transactionClassType = 2) ORDER BY date");
    orv::bench::measureRatio(state, list, [&] {
        return plain.run({today.timeIntervalSince1970(), end});
    });
}

void BM_PlannedTransactions(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        measurePlanned(state, bench,
                       [&] { return bench.engine->dataForPlannedTransactions().size(); });
    });
}
BENCHMARK(BM_PlannedTransactions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same occurrences as views of their records (dataForPlannedOccurrences).
void BM_PlannedOccurrences(benchmark::State& state) {
    orv::bench::onBenchProfile<ReportBenchProfile>(state, [&](ReportBenchProfile& bench) {
        measurePlanned(state, bench,
                       [&] { return bench.engine->dataForPlannedOccurrences().size(); });
    });
}
BENCHMARK(BM_PlannedOccurrences)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(report_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
