// The iCloud channel's outgoing path at 100,000 journal entries: each handed to the sync
// manager's sendSync for one profile (its queue file takes it), and sent by the profile's
// dispatcher in batches of 100 (one fetch and one write each) into the private database of
// orvane-cloud's handler in process over a SQLite store, until the queue is empty. The floor,
// in the same run: plain SQLite inserting the same journal rows (with their archived records)
// with a prepared statement, one transaction per 100. "ratio" is the channel's time over the
// floor's (the goal is 3 or less). The program's dispatcher pauses 0.1 s before each batch to
// space its requests to the service (100 s at 100,000 entries); the bench measures the work
// itself, so its manager pauses 0 s.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "bench/BenchJournalEntries.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

constexpr int kSendEntries = 100'000;
constexpr int kSendBatch = 100;
constexpr const char* kSendContainer = "iCloud.bench.send";
constexpr const char* kSendApiToken = "bench-send-api-token";

int64_t countRows(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The channel: an active manager over the in-process server, every entry handed to sendSync,
// then waited for until the profile's queue is empty and its dispatcher idle. Answers the
// seconds taken, 0 on failure.
double throughChannel(const std::vector<orv::SyncPtr>& entries, const std::string& profileKey,
                      const std::filesystem::path& folder) {
    auto store = orvc::SqlStore::open("sqlite:" + (folder / "store.db").string(), folder);
    orvc::ClouddbService service(*store, {kSendContainer, kSendApiToken, folder});

    orv::CloudKitSyncManager::Configuration managerConfiguration;
    managerConfiguration.container = ck::testing::makeInProcessContainer(
        service, std::make_shared<ck::testing::InProcessTransport>(service), folder / "client",
        "bench", kSendContainer, kSendApiToken);
    managerConfiguration.documentsFolder = folder / "client/Documents";
    managerConfiguration.deviceID = "BENCH-DEVICE";
    managerConfiguration.dispatcherPause = 0;
    orv::AppWideSettings::setUseiCloudFromUserDefaults(true);
    auto manager = orv::CloudKitSyncManager::make(managerConfiguration);
    manager->updateAccountStatus();
    if (!fnd::testing::runMainUntil([&] { return manager->isActive(); }, 30)) {
        return 0;
    }
    auto dispatcher = manager->syncDispatcherForAccountPK(profileKey);
    if (!dispatcher) {
        return 0;
    }

    std::atomic<int> stored{0};
    const auto start = orv::bench::BenchClock::now();
    for (const auto& entry : entries) {
        manager->sendSync(entry, profileKey, [&stored] { ++stored; });
    }
    const bool drained = fnd::testing::runMainUntil(
        [&] {
            return stored.load() == kSendEntries && dispatcher->queuedItems()->count() == 0 &&
                   dispatcher->operationQueue()->operationCount() == 0;
        },
        3600);
    const double seconds = orv::bench::secondsFrom(start);
    manager->stopSyncDispatcherForAccountPK(profileKey);
    fnd::testing::settleQueues();
    if (!drained) {
        return 0;
    }
    return seconds;
}

// The floor: the same journal rows, each with its archived record, into plain SQLite.
double throughSQLite(const std::vector<orv::SyncPtr>& entries,
                     const std::vector<fnd::Data>& archives, const std::filesystem::path& file) {
    const auto start = orv::bench::BenchClock::now();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE sync (itemId "
                 "TEXT, tableName TEXT, syncCount INTEGER, systemDate REAL, versionDatabase "
                 "INTEGER, action INTEGER, sourceID TEXT, object BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sync VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &insert,
                       nullptr);
    for (int first = 0; first < kSendEntries; first += kSendBatch) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = first; i < first + kSendBatch && i < kSendEntries; ++i) {
            const auto& entry = *entries[i];
            sqlite3_bind_text(insert, 1, entry.itemId().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, entry.tableName().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, entry.syncCount());
            sqlite3_bind_double(insert, 4, entry.systemDate()->timeIntervalSince1970());
            sqlite3_bind_int64(insert, 5, entry.versionDatabase());
            sqlite3_bind_int64(insert, 6, static_cast<int64_t>(entry.action()));
            sqlite3_bind_text(insert, 7, entry.sourceID().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 8, archives[i].bytes(),
                              static_cast<int>(archives[i].length()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return orv::bench::secondsFrom(start);
}

void BM_ICloudSend(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-icloud-send-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    std::filesystem::create_directories(folder);
    fnd::Sandbox::setRoot(folder / "data");
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    auto accounts = orv::AccountDataProvider::initSharedProvider();
    auto profiles =
        accounts ? std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic())
                 : nullptr;
    if (!profiles) {
        state.SkipWithError("the profile list could not be opened");
        return;
    }
    auto profile = orv::UserAccount::create();
    profile->setName("Bench");
    if (!profiles->addAccount(profile, false, true)) {
        state.SkipWithError("the profile could not be added");
        return;
    }
    const std::string profileKey = profile->primaryKey();

    const auto entries = orv::bench::makePayeeEditEntries(kSendEntries);
    std::vector<fnd::Data> archives;
    archives.reserve(entries.size());
    for (const auto& entry : entries) {
        auto archive = orv::AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(entry));
        archives.push_back(archive.ok() ? *archive : fnd::Data());
    }

    double channelSeconds = 0;
    double floorSeconds = 0;
    int64_t written = 0;
    int round = 0;
    for (auto _ : state) {
        const auto roundFolder = folder / ("round-" + std::to_string(round++));
        std::filesystem::create_directories(roundFolder);
        const double seconds = throughChannel(entries, profileKey, roundFolder);
        if (seconds <= 0) {
            state.SkipWithError("the queue was not sent");
            break;
        }
        written = countRows(roundFolder / "store.db", "SELECT COUNT(*) FROM ck_records");
        channelSeconds += seconds;
        state.SetIterationTime(seconds);
        floorSeconds += throughSQLite(entries, archives, roundFolder / "plain.db");
    }
    std::filesystem::remove_all(folder);
    if (written != kSendEntries) {
        state.SkipWithError("the server does not hold every record");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(written);
    state.counters["channel_s"] = channelSeconds / iterations;
    state.counters["sqlite_s"] = floorSeconds / iterations;
    state.counters["ratio"] = floorSeconds > 0 ? channelSeconds / floorSeconds : 0;
}
BENCHMARK(BM_ICloudSend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(icloud_send_bench) {
    // The manager and the settings post to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
