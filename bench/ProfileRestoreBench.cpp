// Receiving a profile from the cloud service: the ledger benchmark profile (its database of
// 100,000 transactions, 62 MiB: with attachments a backup would pass the file store's 64 MiB an
// object) uploaded as its backup to a running orvane-cloud, then received as a new profile by the sync engine's handling of a received
// record (the decision, the download through OVCFileRemoteStore, the restore into the staging
// folder, the swap, the registration in the profile list and the page mark from the restored
// journal); against downloading the same file with OVCFileRemoteStore and restoring it with
// Backuper alone, in the same run, three iterations. "ratio" is the engine's time over the
// floor's (the goal is 1.5 or less).

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectTransfers.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRestoreBenchProfile = "7A1B2C3D-0000-4000-8000-0000000E5703";
constexpr const char* kRestoreBenchKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=";
constexpr const char* kRestoreBenchKeyMD5 = "V5euSAsQOO0sIBHETfEa4w==";

// The ledger benchmark profile's database as the one profile of a sandbox of its own, with a
// scratch folder beside; the sandbox goes with it.
class RestoreBenchProfile {
public:
    RestoreBenchProfile() {
        // The ledger's copy lives as long as it does: the profile's is made meanwhile.
        orv::bench::LedgerBenchProfile ledger(ORVANE_BENCH_CACHE);
        if (!ledger.ok()) {
            return;
        }
        root_ = fs::temp_directory_path() / ("orv-restore-bench-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fnd::Sandbox::setRoot(root_);
        auto profile = orv::UserAccount::create();
        profile->setPrimaryKey(kRestoreBenchProfile);
        profile->setName("Bench Ledger");
        fs::create_directories(profile->accountPath());
        std::error_code ec;
        fs::copy_file(ledger.databasePath(), profile->accountPath() / "database.sql", ec);
        fs::create_directories(scratch(), ec);
        if (!ec) {
            profile_ = profile;
        }
    }
    ~RestoreBenchProfile() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    RestoreBenchProfile(const RestoreBenchProfile&) = delete;
    RestoreBenchProfile& operator=(const RestoreBenchProfile&) = delete;

    bool ok() const { return profile_ != nullptr; }
    fs::path scratch() const { return root_ / "scratch"; }
    const std::shared_ptr<orv::UserAccount>& profile() const { return profile_; }

private:
    fs::path root_;
    std::shared_ptr<orv::UserAccount> profile_;
};

// The record another device's push left for the profile `id`, naming the uploaded backup.
std::shared_ptr<orv::OVCProfileSyncRecord> receivedRecord(const std::string& id,
                                                          const std::string& uid,
                                                          const std::string& url,
                                                          const std::string& sourceID) {
    auto record = std::make_shared<orv::OVCProfileSyncRecord>();
    record->setProfileId(id);
    auto profile = orv::UserAccount::create();
    profile->setPrimaryKey(id);
    profile->setName("Received " + id.substr(0, 8));
    record->setProfile(profile);
    record->setSyncAction(orv::OVCSyncManager::kActionAdd);
    record->setVersion(1);
    record->setLocalRestoreDate(1765800000000);
    record->setLocalModificationDate(1765800000000);
    record->setBackupUID(uid);
    record->setBackupKeyId("K-1");
    record->setBackupDownloadURL(url);
    record->setBackupKeyData(kRestoreBenchKey);
    record->setBackupKeyMD5(kRestoreBenchKeyMD5);
    record->setSourceID(sourceID);
    return record;
}

void BM_ReceivedProfileVersusDownloadAndRestore(benchmark::State& state) {
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    RestoreBenchProfile bench;
    if (!bench.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    auto credentials = orv::bench::useCloudFileStore(cloud);
    if (!credentials) {
        state.SkipWithError("no credentials");
        return;
    }
    const auto utility =
        aws::S3TransferUtility::S3TransferUtilityForKey(orv::OVOrvaneCloudService::kRegistryKey);

    // The backup as the sending device uploaded it, and the address a pull hands out for it.
    const fs::path backup = bench.scratch() / "uploaded.back";
    if (!orv::Backuper::sharedBackuper().createBackupFileOfAccount(bench.profile(), backup, false)) {
        state.SkipWithError("no backup");
        return;
    }
    const orv::OVSyncAPIEncryptionKey key("K-1", kRestoreBenchKey, kRestoreBenchKeyMD5);
    std::optional<fnd::Error> error;
    const auto uid = orv::OVCFileRemoteStore::uploadFileAtURL(backup, key, nullptr, &error);
    const auto url = uid ? orv::bench::presignedGetURL(*utility, cloud.clientConfig("AWS_S3_BUCKET"),
                                                       credentials->identityId() + "/" + *uid, 3600)
                         : std::nullopt;
    if (!url) {
        const std::string reason = "the backup did not go up: " +
                                   (error ? error->localizedDescription() : std::string("no address"));
        state.SkipWithError(reason.c_str());
        return;
    }

    // The receiving device: its profile list and its engine.
    auto profiles = orv::AccountDataProvider::create();
    auto store = profiles ? std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(profiles->accountLogic())
                          : nullptr;
    auto engine = orv::OVCSyncManager::initWithAPIClient(nullptr, profiles);
    if (!store || !engine || !engine->store()) {
        state.SkipWithError("no profile list or engine");
        return;
    }
    double engineSeconds = 0;
    double floorSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string id = fnd::makeUUIDString();
        auto received = receivedRecord(id, *uid, *url, engine->sourceID());
        auto iteration = orv::OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        iteration->receivedProfilesChanges().push_back(received);
        std::atomic<bool> done{false};
        auto start = orv::bench::BenchClock::now();
        engine->processingQueue()->async([&] {
            engine->handleProfileChanges(iteration);
            done = true;
        });
        fnd::testing::runMainUntil([&] { return done.load(); }, 600);
        const double elapsed = orv::bench::secondsFrom(start);
        const auto report = engine->progressTracker()->fetchProfileSyncProgressForProfileId(id);
        auto added = store->getAccount(id);
        if (!done || !added || !report || report->kind() != orv::OVProfileSyncProgress::kIdle) {
            state.SkipWithError("the engine did not add the profile");
            break;
        }
        engineSeconds += elapsed;
        state.SetIterationTime(elapsed);

        // The floor: the same download and a restore into a new folder, nothing else.
        const fs::path restored = bench.scratch() / ("floor-" + std::to_string(round++));
        start = orv::bench::BenchClock::now();
        const auto fetched = orv::OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
            orv::OVSyncAPIEncryptedDownloadURL(*url, kRestoreBenchKey, kRestoreBenchKeyMD5), nullptr,
            &error);
        const bool floorRestored =
            fetched && orv::Backuper::sharedBackuper().restoreBackupFileAtPath(*fetched, restored);
        if (fetched) {
            orv::BackupFileOperations::removeItemIfExists(*fetched);
        }
        floorSeconds += orv::bench::secondsFrom(start);
        if (!floorRestored) {
            state.SkipWithError("the floor's download or restore failed");
            break;
        }

        // Not timed: the round's profile and folders go, so every round adds a new one.
        store->deleteAccount(added, orv::UserAccountSyncLogic::appSourceID(), false, false);
        std::error_code ec;
        fs::remove_all(restored, ec);
        orv::BackupFileOperations::waitForBackgroundRemovals();
    }
    state.counters["ratio"] = floorSeconds > 0 ? engineSeconds / floorSeconds : 0;
    state.counters["engine_s"] = state.iterations() ? engineSeconds / state.iterations() : 0;
    state.counters["floor_s"] = state.iterations() ? floorSeconds / state.iterations() : 0;
    fnd::testing::settleQueues(30);
    engine.reset();
    profiles->closeDatabase();
    orv::bench::forgetCloudFileStore();
}
BENCHMARK(BM_ReceivedProfileVersusDownloadAndRestore)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(profile_restore_bench) {
    // The engine's operations run their screens' work on the main queue; this thread serves it.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
