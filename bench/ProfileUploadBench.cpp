// The local part of uploading a profile to iCloud, on the ledger benchmark profile with 2,000
// attachments (and three icons and a settings file): a new temporary folder, the copy of the
// profile folder into it (the database through SQLite's online backup, the other files as
// files, the attachments and icons passed over), a file record per copy, the listing of the
// attachments and icons that follow the upload one by one, and the temporary folder removed;
// as "ratio" to `Backuper` writing an automatic backup of the same profile in the same run (aim
// within 1.5). "rows" is the file records built plus the files listed.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/model/UserAccount.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "bench/ProfileFolderBench.h"
#include "platform/foundation/Sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUploadBenchKey = "7A1B2C3D-0000-4000-8000-00000000AB1D";

// What the upload does on the device before its first write to the server; the number of file
// records built and files listed, 0 when a step failed.
size_t uploadLocalPart(const fs::path& folder) {
    using Manager = orv::CloudKitSyncManager;
    const auto temp = Manager::createTempPath(nullptr);
    if (!temp) {
        return 0;
    }
    size_t count = 0;
    std::vector<std::pair<fs::path, fs::path>> copies;
    if (Manager::copyAndAddContentPathsOfDirectoryAtPath(folder, *temp, copies, nullptr)) {
        for (const auto& [source, copy] : copies) {
            auto record = Manager::fileRecordWithProfileID(
                std::string(kUploadBenchKey) + "._bench", "_bench",
                source.lexically_relative(folder).generic_string(), copy, nullptr);
            count += record ? 1 : 0;
            benchmark::DoNotOptimize(record);
        }
        std::vector<fs::path> following;
        if (Manager::addContentPathsOfDirectoryAtPath(folder / "CustomGuideImages", following,
                                                      false, nullptr) &&
            Manager::addContentPathsOfDirectoryAtPath(folder / "ObjectsData", following, true,
                                                      nullptr)) {
            count += following.size();
        }
    }
    std::error_code ec;
    fs::remove_all(*temp, ec);
    return count;
}

// Removes the backups the floor wrote, so that each run writes into the same folder.
void removeUploadBenchBackups() {
    for (const auto& folder : {orv::Backuper::backupPath(), std::optional<fs::path>(
                                                                fnd::Sandbox::documents())}) {
        std::error_code ec;
        if (!folder || !fs::is_directory(*folder, ec)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(*folder, ec)) {
            if (entry.path().extension() == ".back") {
                fs::remove(entry.path(), ec);
            }
        }
    }
}

void BM_ProfileUploadLocalPart(benchmark::State& state) {
    orv::bench::ProfileFolderBench bench(kUploadBenchKey, "orv-upload-bench");
    if (!bench.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    // Both sides are checked once before timing: the upload builds a record per copied file and
    // lists every attachment and icon; the backup is written.
    const size_t expected = uploadLocalPart(bench.folder());
    if (expected < static_cast<size_t>(orv::bench::kProfileFolderAttachments) + 3 + 2) {
        state.SkipWithError("the upload's local part did not build its records");
        return;
    }
    if (!orv::Backuper::sharedBackuper().createBackupSilentMode(bench.profile())) {
        state.SkipWithError("no backup");
        return;
    }
    removeUploadBenchBackups();
    orv::bench::measureRatio(
        state, [&] { return uploadLocalPart(bench.folder()); },
        [&] {
            const bool made = orv::Backuper::sharedBackuper().createBackupSilentMode(bench.profile());
            removeUploadBenchBackups();
            return static_cast<double>(made);
        });
}

BENCHMARK(BM_ProfileUploadLocalPart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(profile_upload_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
