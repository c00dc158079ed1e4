// The report engine's series on the shared ledger profile (100,000 registered transactions over
// ten years, 40 accounts), with 200 recurring plans on its 20 cash and card accounts and 120
// monthly budget lines added to its copy. Each computation is a ratio (the counter "ratio") to
// the plain SQLite work it needs, measured in the same run:
// - dataPlanActual for a year, to the fact SUM per category (GROUP BY) plus the plan-line SELECT;
// - the daily series of the 20 accounts over a year with plans, to the balance-change statement
//   and the 20 planned-row statements stepped to their ends;
// - dataNetWorthReport (40 accounts) and the weekly debt series of every liability for a year,
//   to the balance-change statement.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using orv::bench::PlainQuery;

// The two bounds are both inside the year: they lie 31,535,999 seconds apart, which is 365 days of
// 86,400 seconds less one. Statements that compare with <= therefore take in the whole last day
// and nothing of the next.
constexpr double kYearBegin = 1751328000;  // 2025-07-01
constexpr double kYearEnd = 1782863999;    // 2026-06-30 23:59:59
constexpr int kRecurringPlans = 200;
constexpr int kBudgetLines = 120;

// The 20 accounts of kinds 0 and 1 (cash and card): ACCOUNT-n with n % 4 of 0 or 1.
std::vector<std::string> cashAccountKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
        if (i % 4 < 2) {
            keys.push_back("ACCOUNT-" + std::to_string(i));
        }
    }
    return keys;
}

// Run on the profile's database through SeriesBenchProfile's constructor. A false return stands
// for plans that were not added, a database that did not open, or a statement or insert that
// failed.
bool addSeriesPlans(const std::filesystem::path& database) {
    const auto accounts = cashAccountKeys();
    std::vector<orv::bench::BenchPlan> plans;
    for (int i = 0; i < kRecurringPlans; ++i) {
        orv::bench::BenchPlan plan;
        plan.key = "SERIES-PLAN-" + std::to_string(i);
        plan.periodicityType = i % 4 == 0 ? 2 : 4;
        // Amounts run from 10 to 99 and start over: plan 89 gets 99, plan 90 gets 10 again.
        plan.amount = 10 + i % 90;
        plan.description = "Plan";
        // Plan 0 is dated 3 days before the profile's now, plan 51 is 360 days before (3 + 357),
        // and plan 52 wraps round to 7 days (364 % 360 = 4, plus 3). Since 7 and 360 share no
        // factor, the 200 plans fall on 200 different days, at most 361 back.
        plan.date = orv::bench::kBenchProfileNow - 86400.0 * (3 + (i * 7) % 360);
        // 200 plans over 20 accounts give ten to each. As 4 and 10 both divide 20, the ten plans
        // of one account share their periodicityType and classType: plans 0, 20, 40 and so on all
        // land on ACCOUNT-0 with types 2 and 2. Changing the number of accounts changes this mix.
        plan.accountKey = accounts[static_cast<size_t>(i) % accounts.size()];
        plan.classType = i % 10 == 0 ? 2 : 1;
        plans.push_back(std::move(plan));
    }
    // The plans go in before the connection below is opened, so the rollback at the end covers the
    // budget lines alone and not these plans.
    if (!orv::bench::LedgerBenchProfile::addPlans(database, plans)) {
        return false;
    }
    // Monthly budget lines of the first expense subcategories, open from 2025.
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
        // Closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    // One transaction holds all the inserts, which spares a commit for each row and lets a failed
    // insert undo the lines before it.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* rule = nullptr;
    sqlite3_stmt* line = nullptr;
    // The ordering makes the choice of categories repeatable from run to run. The result codes of
    // the three prepares are not read: a prepare that fails leaves its statement null, which the
    // check below catches.
    sqlite3_prepare_v2(db,
                       "SELECT primaryKey FROM category WHERE flowType = 2 AND parentPrimaryKey "
                       "<> '' ORDER BY primaryKey LIMIT ?",
                       -1, &keys, nullptr);
    // Neither insert names its columns, so the values must match the tables in number and order:
    // five for periodicity, ten for planItem. A table with another number of columns makes the
    // prepare fail, and the function answers false.
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, 4, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO planItem VALUES(?, ?, ?, ?, 0, ?, 0, 'EUR', '', '')", -1,
                       &line, nullptr);
    ok = ok && keys && rule && line;
    if (ok) {
        sqlite3_bind_int(keys, 1, kBudgetLines);
    }
    while (ok && sqlite3_step(keys) == SQLITE_ROW) {
        // Copied at once, because the text SQLite returns is valid only until this statement is
        // stepped again or finalized.
        const std::string category = reinterpret_cast<const char*>(sqlite3_column_text(keys, 0));
        const std::string key = "series-line-" + category;
        const std::string ruleKey = "rule-" + key;
        sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(rule) == SQLITE_DONE;
        // A statement that has been stepped refuses new bindings until it is reset, so each insert
        // is reset before the next category binds its keys.
        sqlite3_reset(rule);
        sqlite3_bind_text(line, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 3, 150);
        sqlite3_bind_double(line, 4, 1735689600);  // 2025-01-01
        sqlite3_bind_text(line, 5, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        // The line refers to the rule by ruleKey and is inserted only if the rule was. The first
        // failure also ends the loop, since its condition tests ok.
        ok = ok && sqlite3_step(line) == SQLITE_DONE;
        sqlite3_reset(line);
    }
    // Finalized before the close, as sqlite3_close refuses a connection that still has statements.
    // Finalizing a null statement does nothing, so this also serves the path where a prepare
    // failed.
    sqlite3_finalize(keys);
    sqlite3_finalize(rule);
    sqlite3_finalize(line);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// The statement the daily series reads every balance change with.
// The balance-change statement, read through whichever plan SQLite picks ("") or kept from the
// indexes (" NOT INDEXED": the table in order, then sorted, which on this profile can beat
// walking the date index).
std::string balanceChanges(const char* plan) {
    // ?1 is the period's begin and ?2 its end. Changes up to the begin are all read but come out
    // dated at the begin: with 2025-07-01 as ?1, a row of 2019 answers 2025-07-01 and a row of
    // 2025-07-02 keeps its date. Deleted rows still count for types 7 and 8. The plan text is
    // joined directly to the alias t, so it must start with a space or be empty.
    return std::string(
               "SELECT t.transactionType, t.sum, t.secondSum, t.interest, t.principal, "
               "t.extraPayment, t.isBalanceChange, t.cashFlowPrimaryKey, "
               "t.secondCashFlowPrimaryKey, t.assetsPrimaryKey, t.liabilitiesPrimaryKey, (CASE "
               "t.date <= ?1 WHEN 0 THEN t.date ELSE ?1 END) FROM transactions AS t") +
           plan +
           " WHERE (t.isDeleted == 0 OR t.transactionType = 7 OR t.transactionType = 8) AND "
           "(t.transactionClassType = 0 OR t.transactionClassType = 3) AND (t.date <= ?2) "
           "ORDER BY t.date";
}
const std::string kBalanceChanges = balanceChanges("");
const std::string kBalanceChangesScan = balanceChanges(" NOT INDEXED");

struct SeriesBenchProfile {
    // When the profile fails, settings and engine stay null, and ok() then answers false.
    SeriesBenchProfile() : profile(ORVANE_BENCH_CACHE, addSeriesPlans) {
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
            // The same bounds as the plain queries bind. BM_NetWorthYear's call to the engine
            // passes no dates of its own.
            settings->setReportsPeriodType(0);
            settings->setReportsCustomBeginDate(fnd::Date(kYearBegin));
            settings->setReportsCustomEndDate(fnd::Date(kYearEnd));
        }
    }
    bool ok() const { return settings && engine; }
    // Keeps the order of the keys. A key with no object, or with one that is not a Balance, is
    // left out, so the list can be shorter than the keys.
    std::vector<std::shared_ptr<orv::Balance>> accounts(const std::vector<std::string>& keys) {
        std::vector<std::shared_ptr<orv::Balance>> list;
        for (const auto& key : keys) {
            if (auto account =
                    std::dynamic_pointer_cast<orv::Balance>(profile.balances()->getObject(key))) {
                list.push_back(account);
            }
        }
        return list;
    }

    // Declared first, so it is made before the settings and engine taken from it and destroyed
    // after these pointers are released.
    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
};

void BM_PlanActualYear(benchmark::State& state) {
    orv::bench::onBenchProfile<SeriesBenchProfile>(state, [&](SeriesBenchProfile& bench) {
        PlainQuery fact(bench.profile.databasePath(),
                        "SELECT s.categoryPrimaryKey, SUM(s.sum) FROM transactions t JOIN "
                        "splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey WHERE "
                        "t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND "
                        "t.transactionType NOT IN (2, 7, 8) AND t.date >= ? AND t.date <= ? "
                        "GROUP BY s.categoryPrimaryKey");
        // Placeholders are the period's end, its begin, then its end again. The first branch takes
        // lines with endDate 0 that begin before the period ends, such as one from 2025-01-01; the
        // second takes lines whose dates overlap the period.
        PlainQuery plans(bench.profile.databasePath(),
                         "SELECT * FROM planItem WHERE ((beginDate < ? AND endDate = 0) OR "
                         "(endDate > ? AND beginDate < ?)) ORDER BY beginDate");
        orv::bench::measureRatio(
            state,
            [&] {
                const auto roots =
                    bench.engine->dataPlanActual(fnd::Date(kYearBegin), fnd::Date(kYearEnd));
                return roots[0]->items().size() + roots[1]->items().size();
            },
            [&] {
                return fact.run({kYearBegin, kYearEnd}) +
                       plans.run({kYearEnd, kYearBegin, kYearEnd});
            });
    });
}
// With manual time the library uses the time reported for each iteration instead of its own clock.
BENCHMARK(BM_PlanActualYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DailySeriesWithPlans(benchmark::State& state) {
    orv::bench::onBenchProfile<SeriesBenchProfile>(state, [&](SeriesBenchProfile& bench) {
        const auto keys = cashAccountKeys();
        // The accounts are looked up and the queries constructed outside the two measured
        // functions, so neither side of the ratio includes that work.
        const auto accounts = bench.accounts(keys);
        PlainQuery changes(bench.profile.databasePath(), kBalanceChanges.c_str());
        PlainQuery planned(bench.profile.databasePath(),
                           "SELECT * FROM `transactions` WHERE isDeleted = 0 AND "
                           "(`transactionClassType` = 1 OR `transactionClassType` = 2) AND "
                           "`date`<= ? AND (`cashFlowPrimaryKey` = ? OR "
                           "`secondCashFlowPrimaryKey` = ? OR `liabilitiesPrimaryKey` = ?)");
        orv::bench::measureRatio(
            state,
            [&] {
                const auto rows = bench.engine->dataFutureBalanceForPeriodFrom(
                    fnd::Date(kYearBegin), fnd::Date(kYearEnd), accounts, true);
                return rows.empty() ? 0 : rows.size() * rows[0]->valueArray().size();
            },
            [&] {
                double total = changes.run({kYearBegin, kYearEnd});
                for (const auto& key : keys) {
                    // The date is bound first, then the key once for each of the three account
                    // columns. The limit is one day past the period: 1782863999 + 86400 is the
                    // last second of 2026-07-01.
                    total += planned.run({kYearEnd + 86400}, {key, key, key});
                }
                return total;
            });
    });
}
BENCHMARK(BM_DailySeriesWithPlans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NetWorthYear(benchmark::State& state) {
    orv::bench::onBenchProfile<SeriesBenchProfile>(state, [&](SeriesBenchProfile& bench) {
        PlainQuery byIndex(bench.profile.databasePath(), kBalanceChanges.c_str());
        PlainQuery scan(bench.profile.databasePath(), kBalanceChangesScan.c_str());
        // Measuring against the faster of the two plans keeps a poor choice of index from
        // flattering the ratio. The result refers to one of the two queries, which therefore have
        // to outlive it.
        PlainQuery& changes = orv::bench::fasterPlan(byIndex, scan, {kYearBegin, kYearEnd});
        orv::bench::measureRatio(
            state,
            [&] {
                const auto values = bench.engine->dataNetWorthReport();
                return values ? values->size() : 0;
            },
            [&] {
                return changes.run({kYearBegin, kYearEnd});
            });
        // Comparing addresses tells which query was chosen: 1 for the table scan, 0 for SQLite's
        // own plan.
        state.counters["scan_plan"] = &changes == &scan ? 1 : 0;
    });
}
BENCHMARK(BM_NetWorthYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WeeklyDebtYear(benchmark::State& state) {
    orv::bench::onBenchProfile<SeriesBenchProfile>(state, [&](SeriesBenchProfile& bench) {
        // A list of the benchmark's own, so appending the other liabilities leaves the balance
        // logic's arrays as they were.
        auto liabilities = bench.profile.balances()->arrayCashLiabilities();
        const auto others = bench.profile.balances()->arrayLiabilities();
        liabilities.insert(liabilities.end(), others.begin(), others.end());
        const orv::DebtBalanceReportFilter filter(
            orv::BDateRange::dateRangeWithStartDate(fnd::Date(kYearBegin), fnd::Date(kYearEnd)),
            liabilities, false, 1);
        PlainQuery byIndex(bench.profile.databasePath(), kBalanceChanges.c_str());
        PlainQuery scan(bench.profile.databasePath(), kBalanceChangesScan.c_str());
        PlainQuery& changes = orv::bench::fasterPlan(byIndex, scan, {kYearBegin, kYearEnd});
        orv::bench::measureRatio(
            state, [&] { return bench.engine->dataDebtBalanceReportWithFilter(filter).size(); },
            [&] {
                return changes.run({kYearBegin, kYearEnd});
            });
        state.counters["scan_plan"] = &changes == &scan ? 1 : 0;
    });
}
BENCHMARK(BM_WeeklyDebtYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(report_series_bench) {
    // The registrations come before the run because the benchmarks build their profile while
    // running and ask its provider for the engine and the settings handler.
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
