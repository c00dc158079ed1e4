// The send queue's file at 100,000 journal entries: added one at a time through the queue's
// handler (each handler means the entry is on disk), then taken and removed in batches of 100
// until empty, each batch saved before the next is taken, against SQLite inserting and deleting
// the same archived entries with prepared statements, one transaction per 100, in the same run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/model/ModelClasses.h"
#include "app/core/model/Sync.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "bench/BenchJournalEntries.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/BackgroundTasks.h"

namespace {

constexpr int kQueueEntries = 100'000;
constexpr int kQueueBatch = 100;

// The queue file: every entry added with a handler, waited for until all are on disk, then
// drained a batch at a time.
size_t runQueueFile(const std::vector<std::shared_ptr<orv::Sync>>& entries,
                    const std::filesystem::path& folder) {
    ui::BackgroundTasks systemTasks;
    auto tasks = orv::BackgroundTaskManager::create(systemTasks);
    size_t removed = 0;
    {
        auto queue = orv::ArrayFile::initWithPath((folder / "queuedItems.arch").string(), tasks);
        std::mutex mutex;
        std::condition_variable allStored;
        int stored = 0;
        for (const auto& entry : entries) {
            queue->addObjectNotContains(fnd::ArchiveValue(entry), [&] {
                std::lock_guard lock(mutex);
                if (++stored == kQueueEntries) {
                    allStored.notify_all();
                }
            });
        }
        {
            std::unique_lock lock(mutex);
            allStored.wait(lock, [&] { return stored == kQueueEntries; });
        }
        for (;;) {
            auto batch = queue->selectObjects();
            if (batch.empty()) {
                break;
            }
            removed += batch.size();
            queue->removeObjectsInArray(std::move(batch));
            // The batch's removal is on disk before the next batch is taken.
            queue->isolationQueue()->syncBarrier([] {});
            queue->saveQueue()->sync([] {});
        }
    }
    return removed;
}

// The same entries as rows of SQLite: archived as the queue stores them, inserted with one
// transaction per 100, then the first 100 selected and deleted per transaction until empty.
size_t runSQLiteQueue(const std::vector<std::shared_ptr<orv::Sync>>& entries,
                      const std::filesystem::path& folder) {
    sqlite3* db = nullptr;
    sqlite3_open((folder / "queue.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE queue (id INTEGER PRIMARY KEY, entry BLOB NOT NULL)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO queue (entry) VALUES (?)", -1, &insert, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM queue ORDER BY id LIMIT 100", -1, &select, nullptr);
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM queue WHERE id = ?", -1, &remove, nullptr);

    for (int i = 0; i < kQueueEntries; ++i) {
        if (i % kQueueBatch == 0) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
        auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::ArchiveValue(entries[i]));
        sqlite3_bind_blob(insert, 1, bytes->bytes(), static_cast<int>(bytes->length()),
                          SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (i % kQueueBatch == kQueueBatch - 1) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    size_t removed = 0;
    for (;;) {
        std::vector<sqlite3_int64> ids;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(select, 0));
        }
        sqlite3_reset(select);
        if (ids.empty()) {
            break;
        }
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (sqlite3_int64 id : ids) {
            sqlite3_bind_int64(remove, 1, id);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        removed += ids.size();
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    return removed;
}

void BM_ArrayFileSendQueue(benchmark::State& state) {
    orv::registerModelClasses();
    const auto entries = orv::bench::makePayeeEditEntries(kQueueEntries);
    std::unique_ptr<fnd::testing::TemporaryFolder> folder;
    orv::bench::measureRatio(
        state,
        [&] {
            folder = std::make_unique<fnd::testing::TemporaryFolder>();
            return runQueueFile(entries, folder->path());
        },
        [&] {
            folder = std::make_unique<fnd::testing::TemporaryFolder>();
            return static_cast<double>(runSQLiteQueue(entries, folder->path()));
        });
    folder.reset();
}
BENCHMARK(BM_ArrayFileSendQueue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

ORVANE_BENCH_MAIN(array_file_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
