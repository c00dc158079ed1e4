// The search box's search for "a" on the shared ledger profile, to whose copy it adds what a
// ledger in use has and the profile lacks: descriptions on the transactions and 300 monthly
// plans. Two figures, each a ratio to one plain statement run on the same connection (its
// Unicode LIKE) that reads every column of the rows the search finds and of their split lines:
// the transactions (plans included) whose description or check number is like the text, whose
// account, payee or category (or its parent) is named like it, or whose type's name holds it;
// measured in the same run:
// - "ratio": the search's time to its result (planned transactions included);
// - "cancel_ratio": a search cancelled partway, from the cancel until the search returns.
// Before timing, the search's rows (a plan once, for its occurrences) must be the statement's.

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
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace {

using SearchClock = std::chrono::steady_clock;

// The rows the search finds, each with its split lines (a left join: a row without lines comes
// once). ?1 is the pattern; ?2 the identifiers of the types whose name holds the text.
constexpr const char* kPlainSearchQuery =
    "WITH accounts AS (SELECT primaryKey FROM balance WHERE name LIKE ?1 OR description LIKE ?1), "
    "parents AS (SELECT primaryKey FROM category WHERE name LIKE ?1 OR description LIKE ?1), "
    "categories AS (SELECT primaryKey FROM parents UNION SELECT primaryKey FROM category WHERE "
    "parentPrimaryKey IN parents), payees AS (SELECT primaryKey FROM payee WHERE name LIKE ?1 OR "
    "description LIKE ?1 OR email LIKE ?1), found AS (SELECT * FROM transactions WHERE isDeleted = "
    "0 AND transactionClassType IN (0, 3, 1, 2) AND (description LIKE ?1 OR checkNumber LIKE ?1 "
    "OR cashFlowPrimaryKey IN accounts OR secondCashFlowPrimaryKey IN accounts OR "
    "assetsPrimaryKey IN accounts OR liabilitiesPrimaryKey IN accounts OR payeePrimaryKey IN "
    "payees OR transactionType IN (SELECT CAST(value AS INTEGER) FROM json_each(?2)) OR EXISTS "
    "(SELECT 1 FROM splitTransaction WHERE transactionsPrimaryKey = transactions.primaryKey AND "
    "categoryPrimaryKey IN categories))) SELECT found.*, line.* FROM found LEFT JOIN "
    "splitTransaction AS line ON line.transactionsPrimaryKey = found.primaryKey";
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

// The identifiers of the transaction types whose name holds "a", letter case ignored, as a JSON
// list (the search matches them by name).
std::string typesNamedWithA(orv::DatabaseProvider& provider) {
    std::string list = "[";
    if (auto types = provider.getLogic<orv::TransactionTypeLogic>()) {
        for (const auto& type : types->getArrayWithSystemTransaction()) {
            if (type && fnd::UnicodeString::lowercase(type->name()).find('a') != std::string::npos) {
                list += (list.size() > 1 ? "," : "") + std::to_string(type->identifier());
            }
        }
    }
    return list + "]";
}

// Steps the plain statement on the profile's own connection to its end, reading every column;
// answers the keys of the transactions.
std::set<std::string> stepPlainSearch(orv::DatabaseProvider& provider, const std::string& types) {
    std::set<std::string> keys;
    orv::StatementPtr statement = provider.prepareStatement(kPlainSearchQuery);
    const orv::StatementPtr keep = statement;
    if (!statement ||
        statement->bindValues({fnd::Value(std::string("%a%")), fnd::Value(types)}) != SQLITE_OK) {
        provider.sqlite_finalize(keep);
        return keys;
    }
    while (provider.sqlite3_step(statement) == SQLITE_ROW) {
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

    // The search's rows must be the statement's: each registered row found, and each plan that
    // stands for the occurrences found.
    const std::string types = typesNamedWithA(provider);
    const std::set<std::string> plainKeys = stepPlainSearch(provider, types);
    auto found = transactions->searchTransactions("a", nullptr, true);
    std::set<std::string> foundKeys;
    int occurrences = 0;
    for (const auto& t : found ? *found : orv::TransactionLogic::TransactionList{}) {
        // An occurrence stands for its plan's row.
        const bool occurrence = !t->isRegistered();
        foundKeys.insert(occurrence ? t->planPrimaryKey().value_or("") : t->primaryKey());
        occurrences += occurrence ? 1 : 0;
    }
    if (!found || plainKeys.empty() || foundKeys != plainKeys || occurrences == 0) {
        const std::string message = "the search found " + std::to_string(foundKeys.size()) +
                                    " rows, the statement " + std::to_string(plainKeys.size());
        state.SkipWithError(message.c_str());
        return;
    }

    double plainSeconds = 0;
    double searchSeconds = 0;
    double cancelSeconds = 0;
    for (auto _ : state) {
        SearchClock::time_point start = SearchClock::now();
        benchmark::DoNotOptimize(stepPlainSearch(provider, types).size());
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
