// The recount of every account of a ledger in use (current and cleared balances, one pass over
// the rows), as a ratio to one plain SQLite query over the same rows in the same run (the
// counter "ratio"): the registered, live transactions summed by their first account. SQLite
// runs that query through the account index, which on this profile is several times slower
// than reading the table in order, so "ratio_scan" is the same query kept from the indexes
// (`NOT INDEXED`, its fastest plan here): the cheapest plain way to touch every row once.
// Before timing, the one pass must give each account what its own statement gives.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/BenchMain.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "bench/LedgerBenchProfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The live registered rows summed by their first account, through whichever plan SQLite picks
// ("") or kept from the indexes (" NOT INDEXED").
std::string plainQuery(const char* plan) {
    return std::string("SELECT cashFlowPrimaryKey, SUM(sum) FROM transactions") + plan +
           " WHERE transactionClassType IN (0,3) AND isDeleted = 0 GROUP BY cashFlowPrimaryKey";
}

// Steps a grouped query to its end; answers the seconds it took.
double stepGrouped(sqlite3_stmt* query) {
    const Clock::time_point start = Clock::now();
    double total = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(query, 0));
        total += sqlite3_column_double(query, 1);
    }
    sqlite3_reset(query);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Empty when every account's one-pass figures are its own statement's.
std::string differencesOfOnePass(orv::BalanceLogic& balances,
                                 const std::vector<std::shared_ptr<orv::Balance>>& accounts) {
    auto batch = balances.calcSumForObjects(accounts);
    if (!batch) {
        return "the one pass failed";
    }
    for (const auto& account : accounts) {
        const auto& figures = batch->at(account->primaryKey());
        const double sum = balances.getSumForObject(account, false, account->isHidden());
        const double cleared = account->useReconcile()
                                   ? balances.getSumForObject(account, true, account->isHidden())
                                   : sum;
        if (figures.sum != sum || figures.clearedSum != cleared) {
            return "account " + account->primaryKey() + ": one pass " +
                   std::to_string(figures.sum) + " / " + std::to_string(figures.clearedSum) +
                   ", own statement " + std::to_string(sum) + " / " + std::to_string(cleared);
        }
    }
    return {};
}

void BM_RecountEveryAccount(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    auto balances = profile.balances();
    const auto accounts = profile.accounts();
    if (const std::string differences = differencesOfOnePass(*balances, accounts);
        !differences.empty()) {
        state.SkipWithError(differences.c_str());
        return;
    }
    sqlite3* plain = nullptr;
    sqlite3_open(profile.databasePath().c_str(), &plain);
    // The program's connections keep a 32 MiB page cache; so does the plain one.
    sqlite3_exec(plain, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain, plainQuery("").c_str(), -1, &query, nullptr);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(plain, plainQuery(" NOT INDEXED").c_str(), -1, &scan, nullptr);
    double plainSeconds = 0;
    double scanSeconds = 0;
    double recountSeconds = 0;
    for (auto _ : state) {
        plainSeconds += stepGrouped(query);
        scanSeconds += stepGrouped(scan);

        const Clock::time_point start = Clock::now();
        auto figures = balances->calcSumForObjects(accounts);
        const double elapsed = secondsSince(start);
        benchmark::DoNotOptimize(figures);
        recountSeconds += elapsed;
        state.SetIterationTime(elapsed);
        if (!figures || figures->size() != accounts.size()) {
            state.SkipWithError("the recount failed");
            break;
        }
    }
    sqlite3_finalize(query);
    sqlite3_finalize(scan);
    sqlite3_close(plain);
    state.counters["accounts"] = static_cast<double>(accounts.size());
    state.counters["ratio"] = plainSeconds > 0 ? recountSeconds / plainSeconds : 0;
    state.counters["ratio_scan"] = scanSeconds > 0 ? recountSeconds / scanSeconds : 0;
}
BENCHMARK(BM_RecountEveryAccount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

ORVANE_BENCH_MAIN(ledger_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
