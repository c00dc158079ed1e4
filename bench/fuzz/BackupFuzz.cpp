// A seeded mutation loop over backup files: every mutated file is checked as the backup list
// checks it and restored into a profile folder of its own, which unpacks its entries, tests the
// database and repairs it when it fails. The seeds are backups the program writes itself: one of
// a sound profile database, one of a database whose page holds a rowid out of order. Mutations
// change, insert, cut and repeat bytes anywhere in the file, with a bias towards the database
// entry's pages. The program stops at the first crash (the sanitizers report it), at a leak
// (LeakSanitizer at exit), and at an input that takes longer than its time limit: a hang counts
// as a failure. The input that failed is kept in backup_fuzz_fault.back. Not a CTest test: run
// it by hand, best in an address,undefined build:
//
//     backup_fuzz [inputs=100000] [seed=1] [seconds per input=20]
//
// A build without the address sanitizer caps the address space itself.

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/testing/DamagedDatabases.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "platform/foundation/Sandbox.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:detect_leaks=1";
}
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileKey = "6E2D4C1A-7B3F-4A5E-9C8D-1F0E2D3C4B5A";
constexpr const char* kFaultFile = "backup_fuzz_fault.back";

// What the alarm reports when an input runs past its limit.
char gCurrentInput[64] = "";

void onAlarm(int) {
    constexpr char kText[] = "backup_fuzz: an input ran past its time limit (a hang): input ";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)!write(STDERR_FILENO, gCurrentInput, std::strlen(gCurrentInput));
    constexpr char kKept[] = ", kept in backup_fuzz_fault.back\n";
    (void)!write(STDERR_FILENO, kKept, sizeof kKept - 1);
    std::_Exit(3);
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool execute(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open(database.c_str(), &db) == SQLITE_OK;
    const bool done =
        opened && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// A profile database of a few tables, one of them over several levels of pages.
bool makeDatabase(const fs::path& database) {
    std::string sql =
        "PRAGMA page_size = 4096; BEGIN;"
        "CREATE TABLE payee (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, imageName TEXT);"
        "CREATE TABLE transactions (primaryKey TEXT PRIMARY KEY NOT NULL, sum REAL, "
        "description TEXT, date INTEGER, payeePrimaryKey TEXT);"
        "CREATE INDEX transactions_date ON transactions(date);"
        "CREATE TABLE service (primaryKey TEXT, version INTEGER);"
        "INSERT INTO service VALUES ('S', 90);";
    for (int i = 1; i <= 1500; ++i) {
        const std::string n = std::to_string(i);
        sql += "INSERT INTO payee VALUES ('P" + n + "', 'Payee " + n + "', '" +
               std::to_string(100 + i % 40) + "');";
        sql += "INSERT INTO transactions VALUES ('T" + n + "', " + std::to_string(i % 97) +
               ".25, 'Line " + n + "', " + std::to_string(1700000000 + i * 3600) + ", 'P" + n +
               "');";
    }
    return execute(database, sql + "COMMIT;");
}

// A backup of the profile as the program writes it, its bytes.
std::string backupOf(const std::shared_ptr<orv::UserAccount>& profile) {
    orv::OVProfileBackuper backuper;
    const auto container = backuper.createTemporaryBackup(profile, false);
    if (!container) {
        return {};
    }
    std::string bytes = readAll(*container);
    std::error_code ec;
    fs::remove_all(container->parent_path(), ec);
    return bytes;
}

// Where the database entry's bytes lie in a seed (its first page's header), so that mutations
// can aim at its pages; npos when not found.
size_t databaseStart(const std::string& bytes) {
    return bytes.find(std::string("SQLite format 3\0", 16));
}

std::string mutate(std::string bytes, size_t database, std::mt19937_64& random) {
    std::uniform_int_distribution<int> steps(1, 6);
    const int count = steps(random);
    for (int i = 0; i < count; ++i) {
        const size_t size = bytes.size();
        const auto at = [&] {
            if (size == 0) {
                return size_t{0};
            }
            // Half the time inside the database entry, past its file header.
            if (database != std::string::npos && database + 100 < size && random() % 2 == 0) {
                return database + 100 + static_cast<size_t>(random() % (size - database - 100));
            }
            return static_cast<size_t>(random() % (size + 1));
        };
        switch (random() % 8) {
            case 0:
            case 1:
                if (size) {
                    bytes[std::min(at(), size - 1)] = static_cast<char>(random() & 0xFF);
                }
                break;
            case 2: {
                // A bit of a page's cell or pointer flipped.
                if (size) {
                    const size_t where = std::min(at(), size - 1);
                    bytes[where] = static_cast<char>(bytes[where] ^ (1 << (random() % 8)));
                }
                break;
            }
            case 3:
                bytes.insert(std::min(at(), size), 1, static_cast<char>(random() & 0xFF));
                break;
            case 4:
                bytes.erase(std::min(at(), size), random() % 64);
                break;
            case 5: {
                const size_t from = std::min(at(), size);
                const std::string piece = bytes.substr(from, random() % 512);
                bytes.insert(std::min(at(), bytes.size()), piece);
                break;
            }
            case 6:
                bytes.resize(std::min(at(), size));
                break;
            default: {
                // A length or count field: digits of the container's headers changed.
                const size_t where = std::min(at(), size == 0 ? 0 : size - 1);
                for (size_t k = where; k < size && k < where + 24; ++k) {
                    if (bytes[k] >= '0' && bytes[k] <= '9') {
                        bytes[k] = static_cast<char>('0' + random() % 10);
                        break;
                    }
                }
                break;
            }
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    const unsigned seconds = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 20;
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit cap{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &cap);
#endif
    orv::registerModelClasses();
    const fs::path work = fs::temp_directory_path() / ("backup_fuzz_" + std::to_string(getpid()));
    fs::create_directories(work);
    fnd::Sandbox::setRoot(work / "sandbox");
    // A repair past this limit ends as not repaired; the alarm, later, catches what the limit
    // does not cover.
    orv::Backuper::setRepairTimeLimit(std::chrono::seconds(seconds / 2 == 0 ? 1 : seconds / 2));

    auto profile = orv::UserAccount::create();
    profile->setPrimaryKey(kProfileKey);
    profile->setName("Fuzzed");
    const fs::path folder = profile->accountPath();
    fs::create_directories(folder);
    if (!makeDatabase(folder / "database.sql")) {
        std::fprintf(stderr, "backup_fuzz: the seed database could not be made\n");
        return 2;
    }
    std::vector<std::string> seeds = {backupOf(profile)};
    // The second seed: the same with a leaf page's rowid out of order (1,000 read as 500).
    if (!orv::testing::reorderRowid(folder / "database.sql", "payee", 1000, 500)) {
        std::fprintf(stderr, "backup_fuzz: the out-of-order seed could not be made\n");
        return 2;
    }
    seeds.push_back(backupOf(profile));
    for (const std::string& made : seeds) {
        if (made.empty()) {
            std::fprintf(stderr, "backup_fuzz: a seed backup could not be written\n");
            return 2;
        }
    }

    std::signal(SIGALRM, onAlarm);
    const fs::path input = work / "input.back";
    const fs::path restored = work / "restored" / kProfileKey;
    std::mt19937_64 random(seed);
    long refused = 0, checked = 0, restoredCount = 0;
    for (long i = 0; i < inputs; ++i) {
        const std::string& from = seeds[static_cast<size_t>(i) % seeds.size()];
        // Each seed goes in once as it is, first.
        const std::string bytes =
            i < static_cast<long>(seeds.size()) ? from : mutate(from, databaseStart(from), random);
        writeAll(input, bytes);
        writeAll(kFaultFile, bytes);
        std::snprintf(gCurrentInput, sizeof gCurrentInput, "%ld of seed %lu", i, seed);
        alarm(seconds);
        orv::OVProfileBackuper backuper;
        std::shared_ptr<orv::BackupFileInfo> info;
        if (!backuper.checkBackupAtURL(input, &info)) {
            ++refused;
        } else {
            ++checked;
        }
        fs::create_directories(restored.parent_path());
        if (backuper.restoreBackupAtURL(input, restored)) {
            ++restoredCount;
        }
        alarm(0);
        std::error_code ec;
        fs::remove_all(restored.parent_path(), ec);
        orv::OVProfileBackuper::forgetParsedInfos();
    }
    fs::remove(kFaultFile);
    orv::BackupFileOperations::waitForBackgroundRemovals();
    fs::remove_all(work);
    std::printf(
        "backup_fuzz: %ld inputs (seed %lu, %u s each at most): %ld refused by the check, %ld "
        "passed it, %ld restored\n",
        inputs, seed, seconds, refused, checked, restoredCount);
    return 0;
}
