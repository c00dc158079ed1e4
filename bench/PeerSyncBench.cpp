// Device-to-device sync's two costs, each as a ratio to plain SQLite over the same rows in the
// same run (the counter "ratio"):
// - 100,000 payee journal entries archived into transfer files by one profile and applied by a
//   second one (delivered file by file as the session delivers them), against plain prepared
//   inserts of the same rows into the second profile in one transaction (goal: 3 or less);
// - two managers bringing 10,000 entries of one profile into another over an encrypted
//   session pair (the whole conversation: records, agreed count, files one by one, merge, the
//   new count), against a plain copy of the same rows between the two databases (goal: 5 or
//   less).
// The entries are made with plain SQL (a payee row and its journal row each), so the set-up
// costs next to nothing and each round starts from the same two profiles. Each runs twice
// beside an iCloud sync manager (the program always has one): "icloud:1" with iCloud sync on,
// which sends every merged entry on, "icloud:0" with it off, which sends nothing on.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchMain.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/DeviceSyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/storage/SystemInfo.h"
#include "app/domain/exchange/peer/BluetoothSyncLogic.h"
#include "app/domain/exchange/peer/PeerExchangeRegistration.h"
#include "app/domain/exchange/peer/PeerManager.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/Session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kArchivedEntries = 100000;
constexpr int kConvergedEntries = 10000;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Two profiles of one temporary data folder: A holds the entries, B receives them.
struct PeerBenchProfiles {
    PeerBenchProfiles()
        : root(fs::temp_directory_path() / ("orvane-peer-bench-" + fnd::makeUUIDString())),
          a(root, fnd::makeUUIDString()) {
        if (!a.provider) return;
        a.model->environment->count = 1;
        b = orv::testing::openTemplateProfile(keyB);
        if (!b) return;
        for (const auto& provider : {a.provider, b}) {
            if (!provider->systemInfo()) provider->setSystemInfo(std::make_shared<orv::SystemInfo>());
            std::make_shared<orv::DeviceSyncLogic>(provider)->saveNewSyncCount(1);
        }
        auto journalA = a.provider->getLogic<orv::SyncLogic>();
        auto journalB = b->getLogic<orv::SyncLogic>();
        if (!journalA || !journalB) return;
        transferA = std::make_shared<orv::BluetoothSyncLogic>(*journalA);
        transferB = std::make_shared<orv::BluetoothSyncLogic>(*journalB);
        pathA = fnd::Sandbox::documents() / ("." + a.provider->accountPrimaryKey()) / "database.sql";
        pathB = fnd::Sandbox::documents() / ("." + keyB) / "database.sql";
        sqlite3_open(pathB.c_str(), &plainB);
    }
    ~PeerBenchProfiles() {
        if (plainB != nullptr) sqlite3_close(plainB);
        transferA.reset();
        transferB.reset();
        if (b) b->closeDatabase();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool ok() const { return a.provider && b && transferA && transferB && plainB != nullptr; }

    // `count` payees in A, each with its journal entry stamped 1.
    void seedA(int count) {
        a.provider->executeSQL("BEGIN");
        for (int i = 0; i < count; ++i) {
            const std::string key = "payee-" + std::to_string(i);
            a.provider->executeSQL("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + key +
                                   "', 'Payee " + std::to_string(i) + "')");
            a.provider->executeSQL(
                "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`, "
                "`sourceID`) VALUES ('" + key + "', 'payee', 2, " +
                std::to_string(1700000000 + i / 10) + ", 1, 'APP')");
        }
        a.provider->executeSQL("COMMIT");
    }
    // B as it was before a round: no payees, no journal, no device records, count 1.
    void resetB() {
        b->clearAllObjects();
        for (const char* table : {"payee", "sync", "deviceSync"}) {
            b->executeSQL(std::string("DELETE FROM `") + table + "`");
        }
        std::make_shared<orv::DeviceSyncLogic>(b)->saveNewSyncCount(1);
    }
    void resetA() {
        a.provider->executeSQL("DELETE FROM `deviceSync`");
        std::make_shared<orv::DeviceSyncLogic>(a.provider)->saveNewSyncCount(1);
    }
    void execB(const std::string& sql) { sqlite3_exec(plainB, sql.c_str(), nullptr, nullptr, nullptr); }

    // Plain prepared inserts of the `count` payee rows into B, in one transaction.
    void plainInsertIntoB(int count) {
        execB("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(plainB, "INSERT INTO `payee` (`primaryKey`, `name`) VALUES (?, ?)", -1,
                           &insert, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string key = "payee-" + std::to_string(i);
            const std::string name = "Payee " + std::to_string(i);
            sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        execB("COMMIT");
    }

    fs::path root;
    std::string keyB = fnd::makeUUIDString();
    orv::testing::ProfileOfFolder a;
    std::shared_ptr<orv::DatabaseProvider> b;
    std::shared_ptr<orv::BluetoothSyncLogic> transferA;
    std::shared_ptr<orv::BluetoothSyncLogic> transferB;
    fs::path pathA;
    fs::path pathB;
    sqlite3* plainB = nullptr;
};

// The journal's iCloud sync manager for the run, switched as the benchmark's argument says.
std::shared_ptr<orv::testing::FakeCloudSending> installCloud(const benchmark::State& state) {
    auto cloud = std::make_shared<orv::testing::FakeCloudSending>();
    cloud->iCloudOn = state.range(0) != 0;
    orv::JournalHooks hooks = orv::JournalHooks::current();
    hooks.cloud = cloud;
    orv::JournalHooks::setCurrent(hooks);
    return cloud;
}

// A's send folder handed to B's receive folder file by file, as the session delivers it.
bool deliver(PeerBenchProfiles& profiles) {
    auto sent = profiles.transferA->files();
    auto received = profiles.transferB->files();
    if (!sent || !received) return false;
    orv::BluetoothTransferFiles::createPath(received->receivePath());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sent->sendPath(), error)) {
        auto bytes = fnd::FileManager::defaultManager().contentsOfFile(entry.path());
        if (!bytes.ok() || !received->receiveFile(entry.path().filename().string(), *bytes)) {
            return false;
        }
    }
    return !error;
}

void BM_PeerTransferFiles(benchmark::State& state) {
    PeerBenchProfiles profiles;
    if (!profiles.ok()) {
        state.SkipWithError("no profiles");
        return;
    }
    const auto cloud = installCloud(state);
    profiles.seedA(kArchivedEntries);
    double plainSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        profiles.resetB();
        Clock::time_point start = Clock::now();
        profiles.plainInsertIntoB(kArchivedEntries);
        plainSeconds += secondsSince(start);
        profiles.resetB();

        start = Clock::now();
        bool sound = profiles.transferA->archiveDataToSyncCount(0) && deliver(profiles);
        const orv::BluetoothSyncLogic::ApplyReport report =
            sound ? profiles.transferB->unarchiveReceiveData("device-aPROFILE", "device-bPROFILE")
                  : orv::BluetoothSyncLogic::ApplyReport{};
        const double elapsed = secondsSince(start);
        peerSeconds += elapsed;
        state.SetIterationTime(elapsed);
        if (!report.complete || report.merged != kArchivedEntries) {
            state.SkipWithError("the transfer files were not all applied");
            break;
        }
        orv::BluetoothTransferFiles::clearPath(profiles.transferA->files()->sendPath());
        orv::BluetoothTransferFiles::clearPath(profiles.transferB->files()->receivePath());
    }
    state.counters["ratio"] = plainSeconds > 0 ? peerSeconds / plainSeconds : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kArchivedEntries);
}
BENCHMARK(BM_PeerTransferFiles)->ArgName("icloud")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What a manager needs of one bench profile, under a device identity of its own.
orv::PeerProfile peerProfileOf(const std::shared_ptr<orv::DatabaseProvider>& provider,
                               const std::shared_ptr<orv::BluetoothSyncLogic>& transfer,
                               const std::string& device) {
    auto devices = std::make_shared<orv::DeviceSyncLogic>(provider);
    auto count = [provider]() -> int32_t {
        auto info = provider->systemInfo();
        return info ? info->syncCount() : 0;
    };
    orv::PeerProfile profile;
    profile.deviceSyncLogic = devices;
    profile.transfer = transfer;
    profile.profileKey = "PROFILE";
    profile.myDeviceSync = [device, count] {
        auto record = orv::DeviceSync::create();
        record->setDeviceId(device + "PROFILE");
        record->setDeviceName(device);
        record->setAccountPrimaryKey("PROFILE");
        record->setSyncCount(count());
        record->setDeviceSyncCount(count());
        record->setVersion(80);
        record->setSystemDate(fnd::Date::now());
        return record;
    };
    profile.syncCount = count;
    profile.saveSyncCount = [devices](int32_t next) { return devices->saveNewSyncCount(next); };
    return profile;
}

void BM_PeerConverge(benchmark::State& state) {
    PeerBenchProfiles profiles;
    if (!profiles.ok()) {
        state.SkipWithError("no profiles");
        return;
    }
    const auto cloud = installCloud(state);
    profiles.seedA(kConvergedEntries);
    const std::string attach = "ATTACH DATABASE '" + profiles.pathA.string() + "' AS `peer`";
    double plainSeconds = 0;
    double peerSeconds = 0;
    using Outcome = orv::PeerManager::Outcome;
    for (auto _ : state) {
        profiles.resetB();
        Clock::time_point start = Clock::now();
        profiles.execB(attach);
        profiles.execB("BEGIN; INSERT INTO `payee` SELECT * FROM `peer`.`payee`; COMMIT;");
        profiles.execB("DETACH DATABASE `peer`");
        plainSeconds += secondsSince(start);
        profiles.resetB();
        profiles.resetA();

        auto managerA = orv::PeerManager::make(
            peerProfileOf(profiles.a.provider, profiles.transferA, "device-a"), nullptr);
        auto managerB =
            orv::PeerManager::make(peerProfileOf(profiles.b, profiles.transferB, "device-b"), nullptr);
        auto sessionA = mc::Session::make(mc::PeerID::make("device-a"));
        auto sessionB = mc::Session::make(mc::PeerID::make("device-b"));
        start = Clock::now();
        // Each starts its exchange once its session reports the peer.
        managerA->adoptSession(sessionA);
        managerB->adoptSession(sessionB);
        mc::Session::connectPair(sessionA, sessionB);
        const auto until = Clock::now() + std::chrono::minutes(5);
        while (Clock::now() < until && (managerA->status().outcome == Outcome::Running ||
                                        managerB->status().outcome == Outcome::Running)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double elapsed = secondsSince(start);
        peerSeconds += elapsed;
        state.SetIterationTime(elapsed);
        const bool converged = managerA->status().outcome == Outcome::Success &&
                               managerB->status().outcome == Outcome::Success;
        managerA->clearSession();
        managerB->clearSession();
        if (!converged) {
            state.SkipWithError("the two profiles did not converge");
            break;
        }
    }
    state.counters["ratio"] = plainSeconds > 0 ? peerSeconds / plainSeconds : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kConvergedEntries);
}
BENCHMARK(BM_PeerConverge)->ArgName("icloud")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(peer_sync_bench) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerPeerExchange();
    return orv::bench::runBenchmarks(argc, argv);
}
