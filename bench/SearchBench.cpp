// The search box's search for "a" on the shared ledger profile, to whose copy it adds what a
// ledger in use has and the profile lacks: descriptions on the transactions and 300 monthly
// plans. Two figures, each a ratio to one statement run on the same connection (its Unicode
// LIKE) that reads every column of the transactions whose description or check number is LIKE
// '%a%', measured in the same run:
// - "ratio": the search's time to its result (planned transactions included);
// - "cancel_ratio": a search cancelled partway, from the cancel until the search returns.
// Before timing, the search must find every row the statement reads.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"

namespace {

using SearchClock = std::chrono::steady_clock;

constexpr const char* kPlainSearchQuery =
    "SELECT * FROM `transactions` WHERE `description` LIKE '%a%' OR `checkNumber` LIKE '%a%'";
constexpr int kPlans = 300;

double secondsFrom(SearchClock::time_point start) {
    return std::chrono::duration<double>(SearchClock::now() - start).count();
}

// Descriptions of everyday transactions, two of five with an "a"; and 300 monthly plans that
// started up to a year ago, so that each has some overdue occurrences.
bool addDescriptionsAndPlans(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "UPDATE transactions SET description = CASE rowid % 5 WHEN 0 "
                           "THEN 'Grocery store' WHEN 1 THEN 'Fuel' WHEN 2 THEN 'Salary' WHEN 3 "
                           "THEN 'Coffee' ELSE 'Pharmacy' END;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok) {
        return false;
    }
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970());
    const char* names[] = {"Rent", "Gym", "Insurance", "Phone", "Streaming"};
    std::vector<orv::bench::BenchPlan> plans;
    for (int i = 0; i < kPlans; ++i) {
        orv::bench::BenchPlan plan;
        plan.key = "PLAN-" + std::to_string(i);
        plan.amount = 10 + i % 90;
        plan.description = names[i % 5];
        plan.date = now - 86400.0 * (3 + (i * 7) % 360);
        plan.accountKey = "ACCOUNT-" + std::to_string((i % 10) * 4);
        plans.push_back(std::move(plan));
    }
    return orv::bench::LedgerBenchProfile::addPlans(database, plans);
}

// Steps the plain statement on the profile's own connection to its end, reading every column;
// answers the keys of the rows.
std::set<std::string> stepPlainSearch(orv::DatabaseProvider& provider) {
    std::set<std::string> keys;
    orv::StatementPtr statement = provider.prepareStatement(kPlainSearchQuery);
    const orv::StatementPtr keep = statement;
    while (statement && provider.sqlite3_step(statement) == SQLITE_ROW) {
        sqlite3_stmt* row = keep->statement();
        const int columns = sqlite3_column_count(row);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(row, column)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(row, column));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(row, column));
                    break;
                default:
                    benchmark::DoNotOptimize(sqlite3_column_text(row, column));
                    break;
            }
        }
        keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    }
    provider.sqlite_finalize(keep);
    return keys;
}

void BM_SearchForA(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addDescriptionsAndPlans);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    auto& provider = *profile.provider();
    auto transactions = profile.transactions();

    // The search must find at least every live registered row the statement reads.
    const std::set<std::string> plainKeys = stepPlainSearch(provider);
    auto found = transactions->searchTransactions("a", nullptr, true);
    std::set<std::string> foundKeys;
    int occurrences = 0;
    for (const auto& t : found ? *found : orv::TransactionLogic::TransactionList{}) {
        foundKeys.insert(t->primaryKey());
        occurrences += t->planPrimaryKey().value_or("").empty() ? 0 : 1;
    }
    int missing = 0;
    for (const auto& key : plainKeys) {
        auto row = transactions->getObjectFromBase(key);
        if (row && !row->isDeleted() && row->isRegistered() && !foundKeys.count(key)) {
            ++missing;
        }
    }
    if (!found || plainKeys.empty() || missing > 0 || occurrences == 0) {
        const std::string message = "the search missed " + std::to_string(missing) + " of " +
                                    std::to_string(plainKeys.size()) + " rows";
        state.SkipWithError(message.c_str());
        return;
    }

    double plainSeconds = 0;
    double searchSeconds = 0;
    double cancelSeconds = 0;
    for (auto _ : state) {
        SearchClock::time_point start = SearchClock::now();
        benchmark::DoNotOptimize(stepPlainSearch(provider).size());
        const double plain = secondsFrom(start);
        plainSeconds += plain;

        start = SearchClock::now();
        auto result = transactions->searchTransactions("a", nullptr, true);
        const double elapsed = secondsFrom(start);
        benchmark::DoNotOptimize(result);
        searchSeconds += elapsed;
        state.SetIterationTime(elapsed);

        // Cancelled partway through its run; the time from the cancel to its return. On a busy
        // machine a run may end before the cancel comes: it is tried again, cancelled sooner.
        double delay = elapsed / 2;
        bool measured = false;
        for (int attempt = 0; attempt < 4 && !measured; ++attempt, delay /= 2) {
            auto operation = fnd::BlockOperation::make(nullptr);
            std::optional<orv::TransactionLogic::TransactionList> cancelled;
            SearchClock::time_point returned;
            std::thread search([&] {
                cancelled = transactions->searchTransactions("a", operation.get(), true);
                returned = SearchClock::now();
            });
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            const SearchClock::time_point cancelledAt = SearchClock::now();
            operation->cancel();
            search.join();
            if (!cancelled) {
                cancelSeconds += std::chrono::duration<double>(returned - cancelledAt).count();
                measured = true;
            }
        }
        if (!measured) {
            state.SkipWithError("no search could be cancelled before it ended");
            return;
        }
    }
    state.counters["found"] = static_cast<double>(foundKeys.size());
    state.counters["plain_rows"] = static_cast<double>(plainKeys.size());
    state.counters["occurrences"] = occurrences;
    state.counters["ratio"] = plainSeconds > 0 ? searchSeconds / plainSeconds : 0;
    state.counters["cancel_ratio"] = plainSeconds > 0 ? cancelSeconds / plainSeconds : 0;
}
BENCHMARK(BM_SearchForA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(search_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
