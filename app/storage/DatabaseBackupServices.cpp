#include "app/storage/DatabaseBackupServices.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "app/storage/SQLiteConnection.h"

namespace orv {
namespace {

std::mutex& backupServicesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DatabaseBackupServices>& registeredBackupServices() {
    static std::shared_ptr<DatabaseBackupServices> services;
    return services;
}

// True when the file exists, opens read-write and the first row of `pragma` is "ok".
bool firstRowOfCheckIsOk(const std::filesystem::path& path, const char* pragma,
                         bool readThroughMap) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    // Read-write without create: a file that vanished meanwhile is not made anew.
    SQLiteConnection::configureSerializedMode();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    // The full check looks up every index entry's row; with the default page cache of about
    // 2 MiB a profile of tens of megabytes reads the same pages from the file again and again.
    // A 64 MiB cache (allocated only as pages are read) halves the check's time.
    sqlite3_exec(db, "PRAGMA cache_size = -65536;", nullptr, nullptr, nullptr);
    if (readThroughMap) {
        // Up to 1 GiB of the file (SQLite's own ceiling may be lower; it maps what it can).
        sqlite3_exec(db, "PRAGMA mmap_size = 1073741824;", nullptr, nullptr, nullptr);
    }
    std::string firstRow;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        firstRow = text ? text : "";
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    std::transform(firstRow.begin(), firstRow.end(), firstRow.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return firstRow == "ok";
}

}  // namespace

bool DatabaseBackupServices::testIntegrity(const std::filesystem::path& path) {
    return testIntegrityAtPath(path);
}

bool DatabaseBackupServices::testQuickIntegrity(const std::filesystem::path& path) {
    return testQuickIntegrityAtPath(path);
}

bool DatabaseBackupServices::testIntegrityAtPath(const std::filesystem::path& path,
                                                 bool readThroughMap) {
    return firstRowOfCheckIsOk(path, "pragma integrity_check;", readThroughMap);
}

bool DatabaseBackupServices::testQuickIntegrityAtPath(const std::filesystem::path& path) {
    return firstRowOfCheckIsOk(path, "pragma quick_check;", false);
}

std::shared_ptr<DatabaseBackupServices> DatabaseBackupServices::shared() {
    std::lock_guard<std::mutex> guard(backupServicesMutex());
    return registeredBackupServices();
}

void DatabaseBackupServices::setShared(std::shared_ptr<DatabaseBackupServices> services) {
    std::lock_guard<std::mutex> guard(backupServicesMutex());
    registeredBackupServices() = std::move(services);
}

}  // namespace orv
