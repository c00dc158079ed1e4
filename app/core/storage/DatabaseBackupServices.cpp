#include "app/core/storage/DatabaseBackupServices.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/storage/SQLiteConnection.h"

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

// A connection of the integrity tests to one file: read-write without create, so that a file
// that vanished meanwhile is not made anew.
class CheckConnection {
public:
    CheckConnection(std::filesystem::path path, bool readThroughMap)
        : path_(std::move(path)), readThroughMap_(readThroughMap) {}
    ~CheckConnection() { sqlite3_close_v2(db_); }
    CheckConnection(const CheckConnection&) = delete;
    CheckConnection& operator=(const CheckConnection&) = delete;

    // True once the file is open (again true when it already was).
    bool open() {
        if (db_) {
            return true;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path_, ec)) {
            return false;
        }
        SQLiteConnection::configureSerializedMode();
        if (sqlite3_open_v2(path_.string().c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        // The full check looks up every index entry's row; with the default page cache of
        // about 2 MiB a profile of tens of megabytes reads the same pages from the file again
        // and again. A 64 MiB cache (allocated only as pages are read) halves the check's time.
        sqlite3_exec(db_, "PRAGMA cache_size = -65536;", nullptr, nullptr, nullptr);
        if (readThroughMap_) {
            // Up to 1 GiB of the file (SQLite's own ceiling may be lower; it maps what it can).
            sqlite3_exec(db_, "PRAGMA mmap_size = 1073741824;", nullptr, nullptr, nullptr);
        }
        return true;
    }

    sqlite3* db() const { return db_; }

    // Whether the first row of `pragma`, lower-cased, is "ok"; false when it cannot be
    // prepared or yields no row.
    bool firstRowIsOk(const char* pragma) {
        std::string firstRow;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, pragma, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            firstRow = text ? text : "";
        }
        sqlite3_finalize(statement);
        std::transform(firstRow.begin(), firstRow.end(), firstRow.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return firstRow == "ok";
    }

private:
    std::filesystem::path path_;
    bool readThroughMap_;
    sqlite3* db_ = nullptr;
};

// True when the file exists, opens read-write and the first row of `pragma` is "ok".
bool firstRowOfCheckIsOk(const std::filesystem::path& path, const char* pragma,
                         bool readThroughMap) {
    CheckConnection connection(path, readThroughMap);
    return connection.open() && connection.firstRowIsOk(pragma);
}

// One of the full test's parts: the pragma to run, and how much of the test it is likely to be
// (the number of indexes of its table, each looked up for every row).
struct CheckPart {
    std::string pragma;
    int64_t weight = 0;
};

// The parts of the full test ("pragma integrity_check;"), read from the schema through
// `connection`. SQLite's full test is one walk of every table's and index's b-tree together with
// the file's page accounting (each page used once, the free list), followed, table by table, by
// a read of every row checked against its NOT NULL and CHECK constraints and looked up in each
// of its table's indexes, and a count of each index's entries. "pragma quick_check;" is that
// walk with the page accounting and the constraint checks of every row, without the index
// look-ups; "pragma integrity_check('T');" is the walk of T's own b-trees (without the file's
// page accounting) and all of T's row checks, index look-ups included. The first and one of the
// second for every table of the schema, "sqlite_master" included, cover the whole test. (A
// table named like a number would have its part read as the full test with that many errors
// at most: more than its part, never less.)
//
// Nothing when the schema cannot be read, or holds a table that is no b-tree of the file (a
// virtual table): such a file is tested whole.
std::optional<std::vector<CheckPart>> checkParts(CheckConnection& connection) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.db(),
                           "SELECT name, rootpage, (SELECT count(*) FROM sqlite_master AS i "
                           "WHERE i.type = 'index' AND i.tbl_name = t.name) "
                           "FROM sqlite_master AS t WHERE t.type = 'table'",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::vector<CheckPart> parts;
    bool readable = true;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (!name || sqlite3_column_type(statement, 1) != SQLITE_INTEGER ||
            sqlite3_column_int64(statement, 1) < 1) {
            readable = false;
            break;
        }
        // The name as an SQL string: quotes doubled.
        std::string quoted;
        for (const char* c = name; *c; ++c) {
            quoted += *c == '\'' ? std::string("''") : std::string(1, *c);
        }
        parts.push_back(
            {"pragma integrity_check('" + quoted + "');", sqlite3_column_int64(statement, 2)});
    }
    sqlite3_finalize(statement);
    if (!readable || step != SQLITE_DONE) {
        return std::nullopt;
    }
    parts.push_back({"pragma integrity_check('sqlite_master');", 0});
    // Largest first, so that the longest part starts at once; the quick test, which reads every
    // page, right after it.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const CheckPart& a, const CheckPart& b) { return a.weight > b.weight; });
    parts.insert(parts.begin() + (parts.empty() ? 0 : 1), CheckPart{"pragma quick_check;", 0});
    return parts;
}

// The full test in parts (checkParts) on up to `threads` connections at once: true only when
// every part's first row is "ok". A failing part interrupts the others.
bool fullCheckInPartsIsOk(const std::filesystem::path& path, bool readThroughMap,
                          unsigned threads) {
    auto first = std::make_unique<CheckConnection>(path, readThroughMap);
    // Reading the schema first also puts back a journal left beside the file before any other
    // connection reads it.
    if (!first->open()) {
        return false;
    }
    const std::optional<std::vector<CheckPart>> parts = checkParts(*first);
    if (!parts) {
        return first->firstRowIsOk("pragma integrity_check;");
    }
    std::mutex mutex;
    size_t next = 0;
    bool failed = false;
    std::vector<CheckConnection*> running;
    auto fail = [&] {
        // Under `mutex`: a connection in `running` is open until its worker takes it out.
        failed = true;
        for (CheckConnection* connection : running) {
            sqlite3_interrupt(connection->db());
        }
    };
    auto work = [&](std::unique_ptr<CheckConnection> connection) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (!connection->open()) {
                fail();
                return;
            }
            running.push_back(connection.get());
        }
        for (;;) {
            const CheckPart* part = nullptr;
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (failed || next == parts->size()) {
                    break;
                }
                part = &(*parts)[next++];
            }
            bool ok = false;
            try {
                ok = connection->firstRowIsOk(part->pragma.c_str());
            } catch (const std::exception&) {
                // A failure raised in the test fails it.
            }
            if (!ok) {
                std::lock_guard<std::mutex> guard(mutex);
                fail();
                break;
            }
        }
        std::lock_guard<std::mutex> guard(mutex);
        running.erase(std::find(running.begin(), running.end(), connection.get()));
        connection.reset();
    };
    const size_t helpers = std::min<size_t>(threads, parts->size()) - 1;
    {
        std::vector<std::jthread> workers;
        try {
            workers.reserve(helpers);
            for (size_t i = 0; i < helpers; ++i) {
                workers.emplace_back(work, std::make_unique<CheckConnection>(path, readThroughMap));
            }
        } catch (const std::exception&) {
            // Without a thread of its own the rest is done by the threads there are.
        }
        work(std::move(first));
    }
    return !failed;
}

}  // namespace

bool DatabaseBackupServices::testIntegrity(const std::filesystem::path& path) {
    return testIntegrityAtPath(path);
}

bool DatabaseBackupServices::testQuickIntegrity(const std::filesystem::path& path) {
    return testQuickIntegrityAtPath(path);
}

bool DatabaseBackupServices::testIntegrityAtPath(const std::filesystem::path& path,
                                                 bool readThroughMap, unsigned threads) {
    if (threads > 1) {
        try {
            return fullCheckInPartsIsOk(path, readThroughMap, threads);
        } catch (const std::exception&) {
            return false;
        }
    }
    return firstRowOfCheckIsOk(path, "pragma integrity_check;", readThroughMap);
}

bool DatabaseBackupServices::testQuickIntegrityAtPath(const std::filesystem::path& path,
                                                      bool readThroughMap) {
    return firstRowOfCheckIsOk(path, "pragma quick_check;", readThroughMap);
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
