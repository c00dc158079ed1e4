// The change journal's two hot paths, each as a ratio to plain SQLite over the same rows in the
// same run (the counter "ratio"):
// - paging 100,000 journal entries in pages of 100, against one plain query reading every
//   column of the same rows in the same order;
// - 10,000 journaled edits inside one outer savepoint, against the same row updates and
//   journal-row upserts as plain prepared statements in one transaction.
// The payee logic answers its records from memory, so paging measures the journal's own work.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/Payee.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures the change journal by reading it in pages and by editing records through it, each
// beside hand-written SQLite statements on the same database file. BenchProfile makes a throwaway
// profile and opens the file twice: through the app's provider, used by the journal and payee
// logics, and as a bare connection for filling tables and running the plain half. Each half must
// finish its transaction before the other connection needs to write or see the rows. The model
// classes and logics are registered in the main function, before a profile asks for them.
constexpr int kPagedEntries = 100000;
constexpr int kPageSize = 100;
constexpr int kEdits = 10000;

// A profile of its own in a temporary data folder.
struct BenchProfile {
    // The sandbox root is set first, because the defaults and the documents folder are looked up
    // after it. A constructor cannot return an error, so a failed step returns early with provider
    // null, which ok() reports. The key is ready here, since member initialisers run before this
    // body.
    BenchProfile() {
        root = std::filesystem::temp_directory_path() / ("orvane-journal-bench-" + key);
        fnd::Sandbox::setRoot(root);
        orv::OVUserDefaults::resetStandardUserDefaults();
        path = fnd::Sandbox::documents() / ("." + key) / "database.sql";
        std::filesystem::create_directories(path.parent_path());
        if (!orv::DatabaseTemplate::createDatabaseFromResource("database", path).ok()) {
            return;
        }
        provider = std::make_shared<orv::DatabaseProvider>();
        provider->setAccountPrimaryKey(key);
        if (!provider->initializeDatabase()) {
            // Dropped so that ok() turns false; a provider that failed to initialise would
            // otherwise still count as present.
            provider.reset();
            return;
        }
        environment->provider = provider;
        orv::ModelEnvironment::setShared(environment);
        payees = provider->getLogic<orv::testing::JournalTestPayeeLogic>();
        journal = provider->getLogic<orv::SyncLogic>();
        // A second connection to the file the provider has open. It comes last, when the database
        // already exists with its tables.
        sqlite3_open(path.c_str(), &plain);
    }
    // Both connections are closed and the pending work of the defaults file has ended before the
    // folder is deleted, so nothing is still writing into it. The checks let a half-built profile
    // be taken down too.
    ~BenchProfile() {
        if (plain != nullptr) {
            sqlite3_close(plain);
        }
        if (provider) {
            provider->closeDatabase();
        }
        orv::ModelEnvironment::setShared(nullptr);
        if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(
                orv::OVUserDefaults::standardUserDefaults().storage())) {
            file->waitForPendingWork();
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    bool ok() const { return provider && payees && journal && plain != nullptr; }
    void exec(const std::string& sql) {
        sqlite3_exec(plain, sql.c_str(), nullptr, nullptr, nullptr);
    }

    std::string key = fnd::makeUUIDString();
    std::filesystem::path root;
    std::filesystem::path path;
    std::shared_ptr<orv::testing::FakeModelEnvironment> environment =
        std::make_shared<orv::testing::FakeModelEnvironment>();
    std::shared_ptr<orv::DatabaseProvider> provider;
    std::shared_ptr<orv::testing::JournalTestPayeeLogic> payees;
    std::shared_ptr<orv::SyncLogic> journal;
    sqlite3* plain = nullptr;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_JournalPaging(benchmark::State& state) {
    BenchProfile profile;
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    // 100,000 entries, ten to a second, so many pages end inside a second.
    // The records by their number ("payee-N"), so that looking one up costs next to nothing.
    std::vector<std::shared_ptr<orv::BaseObject>> byNumber(kPagedEntries);
    // Skips the six characters of "payee-" and reads the rest as an index: "payee-42" gives 42. A
    // number past the end answers null. Keys must have that prefix, as the ones made below do.
    profile.payees->memoryAnswer = [&byNumber](const std::string& key) {
        const size_t number = std::strtoul(key.c_str() + 6, nullptr, 10);
        return number < byNumber.size() ? byNumber[number] : nullptr;
    };
    // One transaction for all 100,000 inserts, which would otherwise each be committed alone. Only
    // journal rows are written; the payees themselves stay in byNumber.
    profile.exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(profile.plain,
                       "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                       "`syncCount`, `sourceID`) VALUES (?, 'payee', 2, ?, 3, 'APP')",
                       -1, &insert, nullptr);
    for (int i = 0; i < kPagedEntries; ++i) {
        const std::string key = "payee-" + std::to_string(i);
        auto payee = std::make_shared<orv::Payee>();
        payee->setPrimaryKey(key);
        payee->setName("Payee " + std::to_string(i));
        byNumber[static_cast<size_t>(i)] = payee;
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        // Whole-number division gives ten rows the same second: rows 0 to 9 get 1700000000 and the
        // last ten 1700009999.
        sqlite3_bind_int64(insert, 2, 1700000000 + i / 10);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The provider's connection sees the rows only once they are committed.
    profile.exec("COMMIT");

    sqlite3_stmt* all = nullptr;
    // The rowid settles the order of rows that share a second. The statement is prepared once,
    // outside the timing, and reset for each iteration.
    sqlite3_prepare_v2(profile.plain, "SELECT * FROM sync ORDER BY systemDate, rowid", -1, &all,
                       nullptr);
    double plainSeconds = 0;
    double journalSeconds = 0;
    int64_t entries = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int64_t rows = 0;
        while (sqlite3_step(all) == SQLITE_ROW) {
            // Each column is fetched and kept from being optimised away, so the plain side pays
            // for reading the values and not just for stepping over rows.
            benchmark::DoNotOptimize(sqlite3_column_text(all, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(all, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(all, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(all, 3));
            benchmark::DoNotOptimize(sqlite3_column_int64(all, 4));
            benchmark::DoNotOptimize(sqlite3_column_text(all, 5));
            ++rows;
        }
        sqlite3_reset(all);
        plainSeconds += secondsSince(start);

        start = Clock::now();
        // A fresh mark for each iteration, so paging starts again from the beginning. Every page
        // then hands over the mark for the next.
        orv::SyncItemsPageIdentifier mark("OVCSync", 0);
        int64_t paged = 0;
        while (true) {
            orv::SyncItemsPagedData page =
                profile.journal->arrayStartFromPageIdentifier(mark, kPageSize);
            paged += static_cast<int64_t>(page.items().size());
            mark = *page.nextPageIdentifier();
            // The page's own flag ends the loop, not an empty page; full pages of 100 make 1,000
            // calls for 100,000 entries.
            if (!page.isItemsQueued()) {
                break;
            }
        }
        const double elapsed = secondsSince(start);
        journalSeconds += elapsed;
        state.SetIterationTime(elapsed);
        // Comparing paged with rows checks the journal against the plain query; comparing rows
        // with the constant catches inserts that failed during the set-up, whose results are not
        // looked at there.
        if (paged != rows || rows != kPagedEntries) {
            state.SkipWithError("the pages did not cover the journal");
            break;
        }
        entries += paged;
    }
    sqlite3_finalize(all);
    // The ratio of the sums over all iterations, so a single slow pass weighs only by its own
    // time.
    state.counters["ratio"] = plainSeconds > 0 ? journalSeconds / plainSeconds : 0;
    state.SetItemsProcessed(entries);
}
BENCHMARK(BM_JournalPaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JournaledEdits(benchmark::State& state) {
    BenchProfile profile;
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    // iCloud off: every send is confirmed at once.
    orv::JournalHooks::setCurrent({});
    std::vector<std::shared_ptr<orv::Payee>> records;
    profile.exec("BEGIN");
    for (int i = 0; i < kEdits; ++i) {
        auto payee = std::make_shared<orv::Payee>();
        payee->setPrimaryKey(fnd::makeUUIDString());
        payee->setName("Payee " + std::to_string(i));
        records.push_back(payee);
        // Edited records are the profile's cached instances, as screens hand them over.
        profile.provider->setObject(payee, payee->primaryKey());
        profile.exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + payee->primaryKey() +
                     "', 'x')");
        // Each payee starts with a journal row, so the plain upsert takes its update branch from
        // the first round and the table does not grow between rounds.
        profile.exec(
            "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`) VALUES ('" +
            payee->primaryKey() + "', 'payee', 1, 1700000000)");
    }
    // SQLite allows one writer at a time, so this transaction must end before the provider begins
    // its own.
    profile.exec("COMMIT");

    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(profile.plain,
                       "UPDATE `payee` SET `name`=?, `imageName`=?, `email`=?, `description`=?, "
                       "`isDeleted`=? WHERE `primaryKey`=?",
                       -1, &update, nullptr);
    sqlite3_stmt* upsert = nullptr;
    // The conflict clause relies on itemId being unique in the table: a second change to a record
    // overwrites its row instead of adding another.
    sqlite3_prepare_v2(
        profile.plain,
        "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`, "
        "`sourceID`) VALUES (?, 'payee', 2, ?, ?, 'APP') ON CONFLICT(`itemId`) DO UPDATE SET "
        "`tableName`=excluded.`tableName`, `action`=excluded.`action`, "
        "`systemDate`=excluded.`systemDate`, `syncCount`=excluded.`syncCount`, "
        "`sourceID`=excluded.`sourceID`",
        -1, &upsert, nullptr);

    double plainSeconds = 0;
    double journalSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        // The round number goes into the names, so each pass writes a value that differs from the
        // stored one: "Plain 1", "Journaled 1", then "Plain 2".
        ++round;
        Clock::time_point start = Clock::now();
        profile.exec("BEGIN");
        for (const auto& payee : records) {
            const std::string name = "Plain " + std::to_string(round);
            // The name is a local string, so SQLite is told to copy it; the empty literals below
            // live as long as the program and need no copy.
            sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(update, 3, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(update, 4, "", -1, SQLITE_STATIC);
            sqlite3_bind_int(update, 5, 0);
            sqlite3_bind_text(update, 6, payee->primaryKey().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_reset(update);
            sqlite3_bind_text(upsert, 1, payee->primaryKey().c_str(), -1, SQLITE_TRANSIENT);
            // One second later each round, from 1700000101, and so always after the seeded
            // 1700000000.
            sqlite3_bind_int64(upsert, 2, 1700000100 + round);
            sqlite3_bind_int(upsert, 3, 3);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        // Ends the write lock of the plain connection, which would otherwise block the provider's
        // edits below.
        profile.exec("COMMIT");
        plainSeconds += secondsSince(start);

        start = Clock::now();
        bool failed = !profile.provider->beginTransaction();
        for (const auto& payee : records) {
            payee->setName("Journaled " + std::to_string(round));
            // Unlike ||, the |= operator still evaluates its right side after a failure, so all
            // edits run and commitTransaction is called in each round; the result is looked at
            // once, after the timing.
            failed |= !profile.payees->editObject(payee).ok();
        }
        failed |= !profile.provider->commitTransaction();
        const double elapsed = secondsSince(start);
        journalSeconds += elapsed;
        state.SetIterationTime(elapsed);
        if (failed) {
            state.SkipWithError("a journaled edit failed");
            break;
        }
    }
    // Also reached after a break. Both statements must be finalised before the profile goes out of
    // scope, because sqlite3_close refuses to close a connection that still has statements.
    sqlite3_finalize(update);
    sqlite3_finalize(upsert);
    state.counters["ratio"] = plainSeconds > 0 ? journalSeconds / plainSeconds : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEdits);
}
BENCHMARK(BM_JournaledEdits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The registrations come before the run because the BenchProfile constructor asks the provider for
// both logics.
ORVANE_BENCH_MAIN(journal_bench) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::testing::JournalTestPayeeLogic::registerLogic();
    return orv::bench::runBenchmarks(argc, argv);
}
