// The search index's full pass over the 100,000 transactions of the shared ledger profile: the
// domain emptied, then one item per indexed transaction written to the device's index and
// waited for. Its figure, "ratio", is the pass's time over the plain work measured in the same
// run: the transaction feed's enumeration of the same rows plus inserting the same texts into a
// plain FTS5 table in one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/spotlight/SearchableIndex.h"

namespace {

struct Entry {
    std::string title, description, key;
    std::vector<std::string> keywords;
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The feed's enumeration, then its texts into a fresh plain FTS5 table in one transaction.
double plainPass(orv::TransactionLogic& transactions, const std::filesystem::path& file) {
    std::vector<Entry> entries;
    transactions.enumerateAllTransactionsUsingBlock(
        [&](const std::string& title, const std::string& description, const std::string& key,
            const std::vector<std::string>& keywords, bool*) {
            entries.push_back({title, description, key, keywords});
        });
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE VIRTUAL TABLE t USING fts5(title, description, keywords, "
                 "tokenize='unicode61 remove_diacritics 2'); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(title, description, keywords) VALUES(?,?,?)", -1, &insert,
                       nullptr);
    for (const auto& entry : entries) {
        const std::string keywords = joined(entry.keywords);
        sqlite3_bind_text(insert, 1, entry.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, entry.description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, keywords.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return static_cast<double>(entries.size());
}

void BM_SpotlightFullPass(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    orv::OVUserDefaults::resetStandardUserDefaults();
    const auto folder = fnd::Sandbox::caches() / "SpotlightBench";
    std::filesystem::create_directories(folder);
    auto index = cs::SearchableIndex::create(folder / "index.sqlite");
    orv::SearchDataSource::Environment environment;
    environment.currentProfile = [] { return nullptr; };
    environment.openProvider = [&]() -> std::shared_ptr<orv::BaseProvider> {
        return profile.provider();
    };
    environment.index = [&] { return index; };
    orv::SearchDataSource::setEnvironment(environment);
    auto source = orv::SearchDataSource::create();

    orv::bench::measureRatio(
        state,
        [&] {
            source->setIsIndexingCompleted(false);
            fnd::Operation operation;
            source->generateSearchItemsInOperation(operation);
            index->waitUntilIdle();
            return static_cast<size_t>(index->itemCount());
        },
        [&] { return plainPass(*profile.transactions(), folder / "plain.sqlite"); });
    orv::SearchDataSource::setEnvironment({});
}

BENCHMARK(BM_SpotlightFullPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(spotlight_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
