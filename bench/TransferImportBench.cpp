// Importing a transfer file of two profiles (about 200 MB: each a database made from the
// template and 50 attachments of 2 MB) through OVExternalAppDataManager (the checked unpack, the
// silent backups of the profiles here, each profile's staged check and swap and its row),
// against restoring the same two profiles with Backuper from backups of the same files, in the
// same run, three iterations. Both replace the two profiles, which exist here. "ratio" is the
// import's time over the restores' (the goal is 1.5 or less).

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/ProfileFolderBench.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

namespace fs = std::filesystem;

// Builds two profiles under a temporary sandbox root, packs them once into a transfer file and
// once into separate backups, then lets each timed round replace them first by import and then by
// restore. The packed files stay in a scratch folder and serve as input to all rounds, so nothing
// is packed again between them. The profile list has to be handed to Backuper before packing
// starts, and it is taken back before the database is closed and the root is deleted. A failed
// round ends the loop, and the error is reported after it.
constexpr int kTransferBenchAttachments = 50;
// 2u << 20 is 2,097,152 bytes, so 50 files in each of two profiles come to 200 MiB of attachments.
constexpr size_t kTransferBenchAttachmentSize = 2u << 20;

// Names are collected before the caller deletes anything, so the folder does not change while it
// is being iterated. An unreadable or missing folder sets `ec` and gives an empty list instead of
// throwing.
std::vector<std::string> storedBackupNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fnd::Sandbox::documents(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".back") {
            names.push_back(it->path().filename().string());
        }
    }
    return names;
}

void BM_TransferImportVersusRestores(benchmark::State& state) {
    // The process id keeps simultaneous runs in separate folders.
    const fs::path root =
        fs::temp_directory_path() / ("orv-transfer-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    // Must precede the creation of the profile list, so that sandbox paths asked for from here on
    // lie under `root`.
    fnd::Sandbox::setRoot(root);
    auto accounts = orv::AccountDataProvider::create();
    auto store = accounts ? std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic())
                          : nullptr;
    if (!store) {
        state.SkipWithError("no profile list");
        return;
    }
    orv::Backuper::setProfileList(accounts);
    // A fixed seed starts the generator from the same state in each run.
    std::mt19937 random(11);
    std::vector<std::shared_ptr<orv::UserAccount>> profiles;
    for (int p = 0; p < 2; ++p) {
        auto profile = orv::UserAccount::create();
        profile->setPrimaryKey("7A1B2C3D-0000-4000-8000-00000000000" + std::to_string(p));
        profile->setName("Bench " + std::to_string(p));
        fs::create_directories(profile->accountPath());
        if (!orv::DatabaseTemplate::createDatabaseFromResource(
                 "database", profile->accountPath() / "database.sql")
                 .ok()) {
            state.SkipWithError("no database");
            return;
        }
        for (int i = 0; i < kTransferBenchAttachments; ++i) {
            char name[64];
            // For i = 10 and p = 1 this gives 0000000A-0000-4000-8000-000000000001.jpg, 40
            // characters, which fits the buffer.
            std::snprintf(name, sizeof name, "%08X-0000-4000-8000-%012d.jpg", i, p);
            orv::bench::writeRandomFile(profile->accountPath() / "ObjectsData" / name,
                                        kTransferBenchAttachmentSize, random);
        }
        store->addAccount(profile, false, false);
        profiles.push_back(profile);
    }
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    const fs::path transfer = scratch / "bench.orvaneTransferFree";
    std::vector<fs::path> backups;
    bool ready = orv::Backuper::createFileForTransfer(profiles);
    std::error_code ec;
    // Moves the packed file to the path the rounds load from; a failed move clears `ready` through
    // `ec` rather than throwing.
    fs::rename(orv::Backuper::transferPath(), transfer, ec);
    ready = ready && !ec;
    for (const auto& profile : profiles) {
        // Pushed in profile order, because the restore loop pairs `backups[p]` with `profiles[p]`.
        backups.push_back(scratch / (profile->primaryKey() + ".back"));
        ready = ready && orv::Backuper::sharedBackuper().createBackupFileOfAccount(
                             profile, backups.back(), false);
    }
    if (!ready) {
        state.SkipWithError("no transfer file or backups");
        return;
    }

    double importSeconds = 0;
    double restoreSeconds = 0;
    bool failed = false;
    for (auto _ : state) {
        auto start = orv::bench::BenchClock::now();
        // A new manager per round, so no round starts with the info array loaded by the previous
        // one; making it is part of the import's time.
        auto manager = std::make_shared<orv::OVExternalAppDataManager>(
            accounts, orv::Backuper::sharedBackuper(), std::weak_ptr<orv::ExternalAppDataDelegate>(),
            store);
        const bool loaded = manager->loadTransferInfoFromUrl(transfer);
        const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
        // Waiting inside the timed span charges the import for its own background removals, which
        // would otherwise run into the restores' time. The restores wait the same way.
        orv::BackupFileOperations::waitForBackgroundRemovals();
        const double imported = orv::bench::secondsFrom(start);
        if (!loaded || outcome.imported.size() != 2) {
            failed = true;
            break;
        }
        importSeconds += imported;
        // Only the import is reported as the iteration's time; the restores reach the result
        // through the counters.
        state.SetIterationTime(imported);

        start = orv::bench::BenchClock::now();
        bool restored = true;
        for (size_t p = 0; p < profiles.size(); ++p) {
            restored = restored && orv::Backuper::sharedBackuper().restoreBackupSilentModeFromPath(
                                       backups[p], profiles[p]->primaryKey());
        }
        orv::BackupFileOperations::waitForBackgroundRemovals();
        restoreSeconds += orv::bench::secondsFrom(start);
        if (!restored) {
            failed = true;
            break;
        }
        // Not timed: the import's silent backups go, so every round writes them anew.
        for (const auto& name : storedBackupNames()) {
            // Only the documents folder is swept, so the backups in `scratch` remain for the next
            // round.
            fs::remove(fnd::Sandbox::documents() / name, ec);
        }
        // Work still queued on the main loop is drained here, outside both timed spans.
        fnd::RunLoop::main().runUntilIdle();
    }
    if (failed) {
        state.SkipWithError("the import or a restore failed");
    }
    // Totals of 6 s for imports and 4.8 s for restores give 1.25. The zero checks here and below
    // keep a run that failed early from dividing by zero.
    state.counters["ratio"] = restoreSeconds > 0 ? importSeconds / restoreSeconds : 0;
    state.counters["import_s"] = state.iterations() ? importSeconds / state.iterations() : 0;
    state.counters["restore_s"] = state.iterations() ? restoreSeconds / state.iterations() : 0;
    orv::Backuper::setProfileList(nullptr);
    accounts->closeDatabase();
    fnd::RunLoop::main().runUntilIdle();
    fs::remove_all(root, ec);
}
BENCHMARK(BM_TransferImportVersusRestores)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// The main loop is bound to this thread before the benchmark drains it with `runUntilIdle`, and
// the logics are registered before the benchmark asks for the profile list's one.
ORVANE_BENCH_MAIN(transfer_import_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
