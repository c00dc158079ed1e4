// The AR host's eight report builders on the shared ledger profile (100,000 registered
// transactions over ten years, 40 accounts). Each figure is a ratio (the counter "ratio") to
// work measured in the same run:
// - the eight builders, to the report-engine and ledger calls they make, called directly
//   (twelve month reads of the transaction logic, twelve assets-and-liabilities trees, the debt
//   series and 24 one-day balance series merged);
// - the income and expense reports, to twelve plain SELECT ... GROUP BY over each month's split
//   lines.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionFilter.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/features/ar/ARReportData.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Locale.h"

namespace {

using orv::ARReportData;
using orv::bench::PlainQuery;

// Opens the cached ledger and fetches the report engine from it. A profile that failed to open
// leaves `engine` null, so ok() covers both that failure and a missing engine.
struct ARBenchProfile {
    ARBenchProfile() : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        // Any reopening must come before getLogic, so that the engine is taken from the provider
        // in its final state.
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
    }
    bool ok() const { return engine != nullptr; }
    // The date is read afresh on each call, so the reported months move with the day the benchmark
    // runs.
    ARReportData::Context context() const {
        return {profile.provider(), fnd::Date::now(), fnd::Locale("en_US")};
    }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
};

// What the builders ask of the ledger and the report engine, without building anything.
size_t directCalls(ARBenchProfile& bench) {
    // Read once, so every window below is counted from the same moment even if the run crosses
    // midnight.
    const fnd::Date now = fnd::Date::now();
    auto provider = bench.profile.provider();
    auto transactions = bench.profile.transactions();
    auto balances = bench.profile.balances();
    // The result sizes are added up and returned, so each call's outcome is used and the work
    // cannot be dropped as dead code.
    size_t rows = 0;
    // k = 12 gives the offset -11 and k = 1 gives 0, so the reads run from eleven months back up
    // to the current month, oldest first.
    for (int k = 12; k >= 1; --k) {
        orv::TransactionFilter filter;
        // The same two class types appear in the plain query of the income and expense benchmark;
        // change both together.
        filter.classTypes = {0, 3};
        filter.from = ARReportData::monthStart(now, 1 - k);
        // `from` has to be set first, because the end is derived by dereferencing it.
        filter.to = ARReportData::monthEnd(*filter.from);
        rows += transactions->getTransactionArrayOfTypes(filter).size();
    }
    // The same twelve months as above, with the offset itself as the counter. Each tree is asked
    // for at its month's end.
    for (int i = -11; i <= 0; ++i) {
        rows +=
            bench.engine
                ->dataAssetsLiabilities(ARReportData::monthEnd(ARReportData::monthStart(now, i)))
                .size();
    }
    // Offsets -23 to 0 make 24 months, ending with the last day of the current one. The list of
    // liabilities is fetched here, so its cost belongs to the direct side as well.
    const orv::DebtBalanceReportFilter filter(
        orv::BDateRange::dateRangeWithStartDate(
            ARReportData::monthStart(now, -23),
            ARReportData::monthEnd(ARReportData::monthStart(now, 0))),
        ARReportData::allLiabilitiesWithHiddenAccounts(provider, true), true, 2);
    rows += bench.engine->dataDebtBalanceReportWithFilter(filter).size();
    // Collected once and reused for all 24 balance series below, so the account lists are not read
    // again for each month.
    std::vector<std::shared_ptr<orv::Balance>> accounts;
    for (const auto& list : {balances->arrayCashAssets(), balances->arrayCashLiabilities(),
                             balances->arrayAssets(), balances->arrayLiabilities()}) {
        accounts.insert(accounts.end(), list.begin(), list.end());
    }
    // Takes the closing day of each of the 24 months, oldest first. The period runs from the start
    // to the end of that one day, so each series covers a single day rather than the whole month.
    for (int k = 23; k >= 0; --k) {
        const fnd::Date day = orv::OVDateBounds::startOfDay(
            ARReportData::monthEnd(ARReportData::monthStart(now, -k)));
        rows += bench.engine
                    ->dataMergeFutureBalance(bench.engine->dataFutureBalanceForPeriodFrom(
                        day, orv::OVDateBounds::endOfDay(day), accounts, false))
                    .size();
    }
    return rows;
}

// The first callable is the work under test and the second the work it is compared with. Four
// loaders fill one Reports object to cover the eight reports, and they share one context, so they
// agree on the current date.
void BM_AREightReports(benchmark::State& state) {
    orv::bench::onBenchProfile<ARBenchProfile>(state, [&](ARBenchProfile& bench) {
        orv::bench::measureRatio(
            state,
            [&] {
                ARReportData::Reports reports;
                const auto context = bench.context();
                ARReportData::loadIncomeExpenseReports(context, ARReportData::kMonths, reports);
                ARReportData::loadAssetsLiabilitiesReports(context, reports);
                ARReportData::loadDebtBalanceReport(context, reports);
                ARReportData::loadNetworthReport(context, reports);
                return reports.size();
            },
            [&] { return static_cast<double>(directCalls(bench)); });
    });
}
BENCHMARK(BM_AREightReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ARIncomeExpenseReports(benchmark::State& state) {
    orv::bench::onBenchProfile<ARBenchProfile>(state, [&](ARBenchProfile& bench) {
        // Constructed outside both callables, so its setup is not part of either measured side.
        // The two placeholders are the first and last moment of a month, both inclusive. Deleted
        // transactions and the listed types are left out before the split lines are summed by
        // category.
        PlainQuery months(bench.profile.databasePath(),
                          "SELECT s.categoryPrimaryKey, SUM(s.sum) FROM transactions t JOIN "
                          "splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey WHERE "
                          "t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND "
                          "t.transactionType NOT IN (2, 7, 8) AND t.date >= ? AND t.date <= ? "
                          "GROUP BY s.categoryPrimaryKey");
        orv::bench::measureRatio(
            state,
            [&] {
                ARReportData::Reports reports;
                ARReportData::loadIncomeExpenseReports(bench.context(), ARReportData::kMonths,
                                                       reports);
                return reports.size();
            },
            [&] {
                // Walks the same twelve months as directCalls does, with the offset again 1 - k.
                const fnd::Date now = fnd::Date::now();
                double total = 0;
                for (int k = 12; k >= 1; --k) {
                    const fnd::Date start = ARReportData::monthStart(now, 1 - k);
                    // The values are bound in the order of the placeholders, start before end, as
                    // seconds since 1970. The results are added up so that each query's answer is
                    // used.
                    total += months.run({start.timeIntervalSince1970(),
                                         ARReportData::monthEnd(start).timeIntervalSince1970()});
                }
                return total;
            });
    });
}
BENCHMARK(BM_ARIncomeExpenseReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Registration has to come before runBenchmarks, because the profile asks its provider for the
// report engine as soon as a benchmark creates it.
ORVANE_BENCH_MAIN(ar_report_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
