// The cloud engine's parking of received objects: 10,000 received objects, 10% of them parked
// with two dependencies each; the others merged in random order, each merge followed by the
// deletion of its record and the query for the records it released (which are then merged and
// deleted too), all in one transaction of the store; against the same inserts and deletes as
// plain SQL with prepared statements in one transaction, in the same run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/core/model/ModelClasses.h"
#include "app/core/model/Payee.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kReceivedObjects = 10'000;
constexpr int kParkedEvery = 10;

// One run's history, the same for both sides: the parked records with what they wait for, the
// merge order of the others, and after each merge the parked records it releases.
struct ParkingHistory {
    std::vector<std::shared_ptr<orv::OVCObjectSyncRecord>> parked;
    std::vector<std::vector<std::string>> waits;  // per parked record: "payee.<id>" references
    std::vector<std::shared_ptr<orv::OVCObjectSyncRecord>> merged;
    std::vector<std::vector<std::string>> released;  // per merge: the parked uids it frees
    std::map<std::string, std::string> objectTexts;  // parked uid → its object's JSON text
};

std::shared_ptr<orv::OVCObjectSyncRecord> receivedRecord(int id) {
    auto record = std::make_shared<orv::OVCObjectSyncRecord>();
    const std::string objectId = std::to_string(id);
    record->setProfileId(std::string("P"));
    record->setDataType(std::string("payee"));
    record->setObjectId(objectId);
    record->setObjectUID(orv::OVCObjectSyncRecord::objectUIDFor("P", "payee", objectId));
    record->setSyncAction(2);
    record->setServerModificationDate(1'700'000'000'000 + id);
    record->setLocalModificationDate(1'700'000'000'000 + id);
    record->setDataUID(std::string("EMPTY"));
    auto payee = orv::Payee::create();
    payee->setPrimaryKey(objectId);
    payee->setName("Payee " + objectId);
    record->setObject(payee);
    return record;
}

ParkingHistory makeHistory() {
    ParkingHistory history;
    std::mt19937 random(5150);
    std::vector<int> others;
    for (int id = 0; id < kReceivedObjects; ++id) {
        if (id % kParkedEvery == 0) {
            continue;
        }
        others.push_back(id);
    }
    std::map<std::string, std::set<std::string>> waitingFor;  // parked uid → uids it waits for
    std::map<std::string, std::vector<std::string>> waitersOf;
    for (int id = 0; id < kReceivedObjects; id += kParkedEvery) {
        auto record = receivedRecord(id);
        std::vector<std::string> waits;
        while (waits.size() < 2) {
            const int on = others[random() % others.size()];
            const std::string reference = "payee." + std::to_string(on);
            if (std::find(waits.begin(), waits.end(), reference) == waits.end()) {
                waits.push_back(reference);
                waitingFor[*record->objectUID()].insert("P." + reference);
                waitersOf["P." + reference].push_back(*record->objectUID());
            }
        }
        history.objectTexts[*record->objectUID()] =
            orv::OVCObjectSyncRecord::jsonTextOfObject(record->object()).value_or("{}");
        history.parked.push_back(std::move(record));
        history.waits.push_back(std::move(waits));
    }
    std::shuffle(others.begin(), others.end(), random);
    for (int id : others) {
        auto record = receivedRecord(id);
        std::vector<std::string> freed;
        for (const std::string& waiter : waitersOf[*record->objectUID()]) {
            auto& left = waitingFor[waiter];
            left.erase(*record->objectUID());
            if (left.empty()) {
                freed.push_back(waiter);
            }
        }
        history.merged.push_back(std::move(record));
        history.released.push_back(std::move(freed));
    }
    return history;
}

// The store's side, as the engine calls it: park, then per merge delete the record and ask
// for the released ones, each merged and deleted in turn.
size_t runStore(orv::OVCSyncLocalStore& store, const ParkingHistory& history) {
    size_t deleted = 0;
    (void)store.performInTransaction([&](orv::OVSQLiteConnection&) {
        for (size_t i = 0; i < history.parked.size(); ++i) {
            store.insertObjectRecord(history.parked[i], history.waits[i]);
        }
        for (const auto& record : history.merged) {
            store.deleteObjectRecord(record);
            ++deleted;
            for (const auto& resolved : store.fetchObjectRecordsWithResolvedDependencies()) {
                store.deleteObjectRecord(resolved);
                ++deleted;
            }
        }
        return true;
    });
    return deleted;
}

// The same rows written and deleted with prepared statements in one transaction.
double runPlain(const std::filesystem::path& file, const ParkingHistory& history) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* insertObject = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO object (objectUID, profileId, objectId, serverModificationDate, "
        "localRestoreDate, dataType, syncAction, version, dataUID, "
        "localModificationDate, object) VALUES (?, ?, ?, ?, 0, ?, 2, 5, 'EMPTY', ?, ?)",
        -1, &insertObject, nullptr);
    sqlite3_stmt* insertWait = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO objectDependency (objectUID, dependencyUID) VALUES (?, ?)",
                       -1, &insertWait, nullptr);
    sqlite3_stmt* deleteObject = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM object WHERE objectUID = ?", -1, &deleteObject, nullptr);
    sqlite3_stmt* deleteWaits = nullptr;
    sqlite3_prepare_v2(db,
                       "DELETE FROM objectDependency WHERE objectUID = ?1 OR dependencyUID = ?1",
                       -1, &deleteWaits, nullptr);
    auto bindText = [](sqlite3_stmt* statement, int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    };
    auto remove = [&](const std::string& uid) {
        bindText(deleteObject, 1, uid);
        sqlite3_step(deleteObject);
        sqlite3_reset(deleteObject);
        bindText(deleteWaits, 1, uid);
        sqlite3_step(deleteWaits);
        sqlite3_reset(deleteWaits);
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < history.parked.size(); ++i) {
        const auto& record = *history.parked[i];
        bindText(insertObject, 1, *record.objectUID());
        bindText(insertObject, 2, *record.profileId());
        bindText(insertObject, 3, *record.objectId());
        sqlite3_bind_int64(insertObject, 4, record.serverModificationDate());
        bindText(insertObject, 5, *record.dataType());
        sqlite3_bind_int64(insertObject, 6, record.localModificationDate());
        bindText(insertObject, 7, history.objectTexts.at(*record.objectUID()));
        sqlite3_step(insertObject);
        sqlite3_reset(insertObject);
        for (const std::string& wait : history.waits[i]) {
            bindText(insertWait, 1, *record.objectUID());
            bindText(insertWait, 2, "P." + wait);
            sqlite3_step(insertWait);
            sqlite3_reset(insertWait);
        }
    }
    double deleted = 0;
    for (size_t i = 0; i < history.merged.size(); ++i) {
        remove(*history.merged[i]->objectUID());
        ++deleted;
        for (const std::string& freed : history.released[i]) {
            remove(freed);
            ++deleted;
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (auto* statement : {insertObject, insertWait, deleteObject, deleteWaits}) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return deleted;
}

std::shared_ptr<orv::OVCSyncLocalStore> freshStore(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto store = orv::OVCSyncLocalStore::initWithDatabasePath(
        folder / "syncStore.db", folder / "avatars",
        [] { return std::vector<std::shared_ptr<orv::UserAccount>>{}; });
    if (store) {
        store->initializeDBIfNeeded();
    }
    return store;
}

void BM_SyncStoreParkedObjects(benchmark::State& state) {
    orv::registerModelClasses();
    orv::testing::ScopedModelEnvironment model;
    const ParkingHistory history = makeHistory();
    fnd::testing::TemporaryFolder folder;
    int run = 0;
    std::shared_ptr<orv::OVCSyncLocalStore> store;
    std::filesystem::path plainFile;
    auto prepare = [&] {
        ++run;
        store = freshStore(folder.path() / ("store-" + std::to_string(run)));
        // The plain side writes into a file of the same tables and indexes.
        const auto plainFolder = folder.path() / ("plain-" + std::to_string(run));
        freshStore(plainFolder);
        plainFile = plainFolder / "syncStore.db";
    };
    prepare();
    if (!store) {
        state.SkipWithError("no store");
        return;
    }
    orv::bench::measureRatio(
        state, [&] { return runStore(*store, history); },
        [&] { return runPlain(plainFile, history); }, prepare);
    state.counters["parked"] = static_cast<double>(history.parked.size());
}
BENCHMARK(BM_SyncStoreParkedObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

ORVANE_BENCH_MAIN(sync_store_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
