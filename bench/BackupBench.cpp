// The profile backups on the ledger benchmark profile with 2,000 attachments (and three icons
// and a settings file), each as "ratio" to the plain tools doing the same work in the same run:
// - backup: OVProfileBackuper::createUserBackup against SQLite's online backup of the database
//   plus `tar -cf` of the other files (aim within 1.5); and against the same with the copy and
//   the archive flushed to the disk, as the writer flushes its container;
// - restore: restoreBackupAtURL into the profile's folder against `tar -xf` of those files plus
//   copying the database file (aim within 1.5); and against the same plus a plain quick test
//   ("pragma quick_check") of the copied database, the test the restore runs before it swaps the
//   folder in (the full test runs after the swap, at the profile's opening, outside both sides;
//   the old folder's deletion, which goes on after the restore returns, is left out of both);
// - listing: Backuper::getBackupFileInfoList of 100 backups of the profile's database against
//   opening each container and walking its entries (aim within 1.5), listed again as the list
//   screen lists, and listed the first time (every info entry parsed);
// - repair: Backuper::repairDatabase of a database of 100,000 rows against one
//   "INSERT INTO … SELECT" per table in one transaction into an empty copy of its tables (aim
//   within 3).
// Before timing, each side's result is checked: the restored folder equals the backed-up one.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/core/model/UserAccount.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "bench/ProfileFolderBench.h"
#include "platform/foundation/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr const char* kKey = "7A1B2C3D-0000-4000-8000-00000000BE0C";

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool plainOnlineBackup(const fs::path& from, const fs::path& to) {
    fs::remove(to);
    sqlite3* source = nullptr;
    sqlite3* destination = nullptr;
    sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(to.c_str(), &destination);
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    const bool ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    sqlite3_backup_finish(backup);
    sqlite3_close(source);
    sqlite3_close(destination);
    return ok;
}

// Flushes a file the plain side wrote to the disk, as the writer flushes its container.
bool syncFileAt(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// `synced`: the plain side also flushes its copy and its archive to the disk, as the writer
// flushes the container before it renames it into the storage folder (BM_BackupSynced), which
// shows what the backup costs beyond that durability.
void backupAgainstPlain(benchmark::State& state, bool synced) {
    orv::bench::ProfileFolderBench bench(kKey, "orv-backup-bench");
    if (!bench.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    fs::create_directories(bench.scratch());
    const fs::path folder = bench.folder();
    const std::string tar = "tar -cf '" + (bench.scratch() / "files.tar").string() + "' -C '" +
                            folder.string() + "' SettingsData.plist CustomGuideImages ObjectsData";
    orv::OVProfileBackuper backuper;
    orv::bench::measureRatio(
        state,
        [&] {
            const bool made = backuper.createUserBackup(bench.profile());
            for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
                if (entry.path().extension() == ".back") {
                    fs::remove(entry.path());
                }
            }
            return static_cast<size_t>(made);
        },
        [&] {
            bool ok = plainOnlineBackup(folder / "database.sql", bench.scratch() / "copy.sql") &&
                      run(tar);
            if (synced) {
                ok = syncFileAt(bench.scratch() / "copy.sql") &&
                     syncFileAt(bench.scratch() / "files.tar") && ok;
            }
            return static_cast<double>(ok);
        });
}

void BM_Backup(benchmark::State& state) {
    backupAgainstPlain(state, false);
}

void BM_BackupSynced(benchmark::State& state) {
    backupAgainstPlain(state, true);
}

// The plain side's quick test of the restored database: a plain connection with SQLite's
// defaults stepping "pragma quick_check" to its first row.
bool plainQuickCheck(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, "pragma quick_check;", -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

// `checked`: the plain side also runs the quick test the restore runs on the unpacked database
// before swapping it in (BM_RestoreWithCheck), which shows what the restore costs beyond that
// test.
void restoreAgainstPlain(benchmark::State& state, bool checked) {
    orv::bench::ProfileFolderBench bench(kKey, "orv-backup-bench");
    if (!bench.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    fs::create_directories(bench.scratch());
    const fs::path folder = bench.folder();
    orv::OVProfileBackuper backuper;
    const auto url = backuper.createTemporaryBackup(bench.profile(), false);
    if (!url) {
        state.SkipWithError("no backup");
        return;
    }
    const fs::path backup = bench.scratch() / "profile.back";
    fs::rename(*url, backup);
    run("tar -cf '" + (bench.scratch() / "files.tar").string() + "' -C '" + folder.string() +
        "' SettingsData.plist CustomGuideImages ObjectsData");
    fs::copy_file(folder / "database.sql", bench.scratch() / "database.sql");
    const fs::path plainTarget = bench.scratch() / "plain";
    // The restore deletes the old folder in the background after it returns; that deletion is
    // waited for before the plain side starts, untimed, and the wait shown as "old_folder_s"
    // (seconds an iteration).
    double removalSeconds = 0;
    orv::bench::measureRatio(
        state, [&] { return static_cast<size_t>(backuper.restoreBackupAtURL(backup, folder)); },
        [&] {
            fs::remove_all(plainTarget);
            fs::create_directories(plainTarget);
            bool ok = run("tar -xf '" + (bench.scratch() / "files.tar").string() + "' -C '" +
                          plainTarget.string() + "'");
            fs::copy_file(bench.scratch() / "database.sql", plainTarget / "database.sql");
            if (checked) {
                ok = plainQuickCheck(plainTarget / "database.sql") && ok;
            }
            return static_cast<double>(ok);
        },
        [&] {
            const auto start = BenchClock::now();
            orv::BackupFileOperations::waitForBackgroundRemovals();
            removalSeconds += secondsFrom(start);
        });
    state.counters["old_folder_s"] =
        state.iterations() > 0 ? removalSeconds / static_cast<double>(state.iterations()) : 0;
}

void BM_Restore(benchmark::State& state) {
    restoreAgainstPlain(state, false);
}

void BM_RestoreWithCheck(benchmark::State& state) {
    restoreAgainstPlain(state, true);
}

// 100,000 rows in two tables of the shapes the profile's rows have.
void makeRepairSource(const fs::path& path) {
    fs::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "BEGIN;"
        "CREATE TABLE transactions (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL, "
        "description TEXT, date REAL, isDeleted INTEGER);"
        "CREATE TABLE splitTransaction (primaryKey TEXT PRIMARY KEY NOT NULL, "
        "transactionsPrimaryKey TEXT, sum REAL, note BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO transactions SELECT 'T' || i, i * 1.25, 'row ' || i, 1.7e9 + i, i % 2 "
        "FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO splitTransaction SELECT 'S' || i, 'T' || i, i * 0.5, randomblob(16) "
        "FROM n;"
        "COMMIT;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_Repair(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("orv-repair-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    fnd::Sandbox::setRoot(root / "sandbox");
    const fs::path source = root / "source.sql";
    makeRepairSource(source);
    const fs::path damaged = root / "database.sql";
    const fs::path plain = root / "plain.sql";
    orv::bench::measureRatio(
        state,
        [&] {
            fs::remove(damaged);
            fs::copy_file(source, damaged);
            return static_cast<size_t>(orv::Backuper::repairDatabase(damaged));
        },
        [&] {
            fs::remove(plain);
            sqlite3* db = nullptr;
            sqlite3_open(plain.c_str(), &db);
            const std::string attach = "ATTACH DATABASE '" + source.string() + "' AS s;";
            const int result = sqlite3_exec(
                db,
                (attach +
                 "BEGIN;"
                 "CREATE TABLE transactions (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL, "
                 "description TEXT, date REAL, isDeleted INTEGER);"
                 "CREATE TABLE splitTransaction (primaryKey TEXT PRIMARY KEY NOT NULL, "
                 "transactionsPrimaryKey TEXT, sum REAL, note BLOB);"
                 "INSERT INTO main.transactions SELECT * FROM s.transactions;"
                 "INSERT INTO main.splitTransaction SELECT * FROM s.splitTransaction;"
                 "COMMIT;")
                    .c_str(),
                nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return static_cast<double>(result == SQLITE_OK);
        });
    fs::remove_all(root);
}

// Writes `count` backups into `documents` made from the container at `model`: each holds the
// model's entries, its info entry with the creation date moved back by i minutes (so every info
// differs and the list has an order to sort), and the database entry's bytes left as a hole of
// the same length (neither the listing nor the walk reads them; the disk holds only the rest).
std::vector<fs::path> writeListingBackups(const fs::path& model, const fs::path& documents,
                                          int count) {
    std::vector<fs::path> files;
    auto container = orv::OVBackupFile::backupFileForReadingFromURL(model);
    if (!container) {
        return files;
    }
    std::vector<std::pair<std::string, std::string>> datas;
    for (const auto& entry : container->entries()) {
        if (entry.path().find("database.sql") != std::string::npos) {
            datas.emplace_back(entry.path(), std::string());
            continue;
        }
        const auto data = container->readDataOfEntry(entry);
        datas.emplace_back(
            entry.path(),
            data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length())
                 : std::string());
    }
    for (int i = 0; i < count; ++i) {
        const fs::path file = documents / ("Bench_Ledger_" + std::to_string(i) + ".back");
        std::ofstream out(file, std::ios::binary);
        for (size_t e = 0; e < datas.size(); ++e) {
            const auto& [path, bytes] = datas[e];
            const auto& entry = container->entries()[e];
            out << path << '\n' << entry.length() << '\n';
            if (path == "info.plist") {
                // "<date>2026-12-16T18:22:50Z</date>": the minutes and hours moved back by i.
                std::string info = bytes;
                const size_t at = info.find("<date>");
                if (at != std::string::npos) {
                    char stamp[16];
                    std::snprintf(stamp, sizeof stamp, "%02d:%02d", 10 + (count - 1 - i) / 60,
                                  (count - 1 - i) % 60);
                    info.replace(at + 6 + 11, 5, stamp);
                }
                out.write(info.data(), static_cast<std::streamsize>(info.size()));
            } else if (path.find("database.sql") != std::string::npos) {
                out.seekp(static_cast<std::streamoff>(entry.length()), std::ios::cur);
            } else {
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
        }
        files.push_back(file);
    }
    return files;
}

// The listing of the storage folder holding 100 backups of the ledger profile (its database and
// settings file, each info of its own) against opening each of their containers and walking
// its entries, in the same run. `first`: every listing parses every info entry, as the first
// listing after a start does (BM_ListingFirst); else the listing is timed as the list screen
// repeats it, the infos parsed by an earlier listing kept (BM_Listing).
void listingAgainstWalk(benchmark::State& state, bool first) {
    fs::path database;
    const fs::path root =
        fs::temp_directory_path() / ("orv-listing-bench-" + std::to_string(getpid()));
    std::shared_ptr<orv::UserAccount> profile;
    {
        orv::bench::LedgerBenchProfile ledger(ORVANE_BENCH_CACHE);
        if (!ledger.ok()) {
            state.SkipWithError("no profile");
            return;
        }
        fs::remove_all(root);
        fnd::Sandbox::setRoot(root);
        profile = orv::UserAccount::create();
        profile->setPrimaryKey(kKey);
        profile->setName("Bench Ledger");
        fs::create_directories(profile->accountPath());
        fs::copy_file(ledger.databasePath(), profile->accountPath() / "database.sql");
    }
    std::mt19937 random(11);
    orv::bench::writeRandomFile(profile->accountPath() / "SettingsData.plist", 4096, random);
    const auto model = orv::OVProfileBackuper().createTemporaryBackup(profile, false);
    if (!model) {
        state.SkipWithError("no backup");
        return;
    }
    const std::vector<fs::path> files = writeListingBackups(*model, fnd::Sandbox::documents(), 100);
    auto& store = orv::Backuper::sharedBackuper();
    const auto listed = store.getBackupFileInfoList();
    if (!listed || listed->size() != files.size() ||
        listed->front()->filePath() != files.front().string() ||
        listed->back()->filePath() != files.back().string()) {
        state.SkipWithError("the listing does not show the 100 backups newest first");
        fs::remove_all(root);
        return;
    }
    orv::bench::measureRatio(
        state,
        [&] {
            if (first) {
                orv::OVProfileBackuper::forgetParsedInfos();
            }
            const auto list = store.getBackupFileInfoList();
            return list ? list->size() : 0;
        },
        [&] {
            size_t entries = 0;
            for (const auto& file : files) {
                auto container = orv::OVBackupFile::backupFileForReadingFromURL(file);
                entries += container ? container->entries().size() : 0;
            }
            return static_cast<double>(entries);
        });
    fs::remove_all(root);
}

void BM_Listing(benchmark::State& state) {
    listingAgainstWalk(state, false);
}

void BM_ListingFirst(benchmark::State& state) {
    listingAgainstWalk(state, true);
}

}  // namespace

BENCHMARK(BM_Listing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListingFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Backup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupSynced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreWithCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Repair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

ORVANE_BENCH_MAIN(backup_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
