#include "app/domain/backup/Backuper.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// MARK: - Repair helpers

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return lowercased(a) == lowercased(b);
}

// A name as an SQL identifier: in double quotes, each quote doubled.
std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

sqlite3* openDatabase(const fs::path& path, int flags) {
    SQLiteConnection::configureSerializedMode();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct CreationCheck {
    std::string expectedTable;
    bool sawCreate = false;
};

bool isSchemaTable(const char* name) {
    if (!name) {
        return false;
    }
    const std::string table = lowercased(name);
    return table == "sqlite_master" || table == "sqlite_schema" || table == "sqlite_sequence";
}

// Lets a creation text do nothing but make the one table it names in "main".
int creationAuthorizer(void* context, int action, const char* first, const char* second,
                       const char* database, const char*) {
    auto* check = static_cast<CreationCheck*>(context);
    switch (action) {
        case SQLITE_CREATE_TABLE:
            if (first && equalIgnoringCase(first, check->expectedTable) && database &&
                std::string(database) == "main") {
                check->sawCreate = true;
                return SQLITE_OK;
            }
            return SQLITE_DENY;
        case SQLITE_CREATE_INDEX:
            // Only the index SQLite makes itself for the table's own PRIMARY KEY or UNIQUE.
            return first && second && equalIgnoringCase(second, check->expectedTable) &&
                           lowercased(first).rfind("sqlite_autoindex_", 0) == 0
                       ? SQLITE_OK
                       : SQLITE_DENY;
        case SQLITE_READ:
            // Making the key's index reads the new table's own key column.
            if (first && equalIgnoringCase(first, check->expectedTable)) {
                return SQLITE_OK;
            }
            return isSchemaTable(first) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return isSchemaTable(first) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_FUNCTION:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

bool onlySeparatorsLeft(const char* tail) {
    for (const char* p = tail; p && *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
            return false;
        }
    }
    return true;
}

// Runs a table's creation text read from the damaged file, only when it is one CREATE TABLE
// of that table: a trigger, an ATTACH or a second statement is never run.
bool runCreationText(sqlite3* db, const std::string& table, const std::string& sql) {
    CreationCheck check{table};
    sqlite3_set_authorizer(db, creationAuthorizer, &check);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    bool ok = prepared == SQLITE_OK && statement && check.sawCreate && onlySeparatorsLeft(tail);
    if (ok) {
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    return ok;
}

bool tableExists(sqlite3* db, const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                           "lower(name) = lower(?1)",
                           -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const bool exists = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return exists;
}

std::vector<std::string> columnNames(sqlite3* db, const std::string& table) {
    std::vector<std::string> names;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT * FROM " + quotedIdentifier(table) + " LIMIT 0";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return names;
    }
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* name = sqlite3_column_name(statement, i);
        names.emplace_back(name ? name : "");
    }
    sqlite3_finalize(statement);
    return names;
}

// The rowid's name not taken by a column, or none (or a table without rowid).
std::optional<std::string> rowidName(sqlite3* db, const std::string& table,
                                     const std::vector<std::string>& columns) {
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const bool taken = std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
            return equalIgnoringCase(c, candidate);
        });
        if (taken) {
            continue;
        }
        sqlite3_stmt* statement = nullptr;
        const std::string sql =
            std::string("SELECT ") + candidate + " FROM " + quotedIdentifier(table) + " LIMIT 0";
        const bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
        sqlite3_finalize(statement);
        return ok ? std::optional<std::string>(candidate) : std::nullopt;
    }
    return std::nullopt;
}

constexpr int kRepairChunkRows = 500;

// When a repair must end: its walks check it on every step, and SQLite's progress handler
// interrupts a statement that runs past it. A damaged file cannot make the repair run longer.
class RepairDeadline {
public:
    explicit RepairDeadline(std::chrono::steady_clock::duration limit)
        : end_(std::chrono::steady_clock::now() + limit) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }
    // Interrupts the connection's statements once the deadline has passed.
    void watch(sqlite3* db) const {
        sqlite3_progress_handler(
            db, 1000,
            [](void* self) { return static_cast<const RepairDeadline*>(self)->passed() ? 1 : 0; },
            const_cast<RepairDeadline*>(this));
    }
    static void unwatch(sqlite3* db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); }

private:
    std::chrono::steady_clock::time_point end_;
};

std::chrono::steady_clock::duration& repairTimeLimit() {
    static std::chrono::steady_clock::duration limit = std::chrono::seconds(120);
    return limit;
}
// Rows per range copied inside SQLite while the damaged file reads cleanly.
constexpr int kNativeChunkRows = 50000;
// The schema name under which the rebuilt connection reads the damaged file.
constexpr const char* kDamagedSchema = "damaged";

// Copies the rows from `lower` on, range by range, each by one INSERT … SELECT on the rebuilt
// connection that reads the damaged file attached to it: the values keep their own types and
// never pass through this code. A range that fails (an unreadable page, a row the new table
// refuses) is undone and the copy stops there, leaving `lower` at that range's start for the
// row-by-row walk. True when the table's end was reached.
bool copyRangesNatively(sqlite3* rebuilt, const std::string& table, const std::string& rowid,
                        const std::vector<std::string>& columns, int64_t& lower,
                        const RepairDeadline& deadline) {
    std::string list = rowid;
    for (const std::string& column : columns) {
        list += ", " + quotedIdentifier(column);
    }
    const std::string sql = "INSERT INTO main." + quotedIdentifier(table) + " (" + list +
                            ") SELECT " + list + " FROM " + kDamagedSchema + "." +
                            quotedIdentifier(table) + " WHERE " + rowid + " >= ?1 ORDER BY " +
                            rowid + " LIMIT ?2";
    const std::string lastSQL = "SELECT max(" + rowid + ") FROM main." + quotedIdentifier(table);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* last = nullptr;
    bool finished = false;
    if (sqlite3_prepare_v2(rebuilt, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(rebuilt, lastSQL.c_str(), -1, &last, nullptr) == SQLITE_OK) {
        while (!finished && !deadline.passed()) {
            if (!execute(rebuilt, "SAVEPOINT repair_range")) {
                break;
            }
            sqlite3_bind_int64(insert, 1, lower);
            sqlite3_bind_int(insert, 2, kNativeChunkRows);
            const int result = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (result != SQLITE_DONE) {
                execute(rebuilt, "ROLLBACK TO repair_range");
                execute(rebuilt, "RELEASE repair_range");
                break;
            }
            const int copied = sqlite3_changes(rebuilt);
            execute(rebuilt, "RELEASE repair_range");
            if (copied < kNativeChunkRows) {
                finished = true;
                break;
            }
            sqlite3_reset(last);
            if (sqlite3_step(last) != SQLITE_ROW) {
                break;
            }
            const int64_t current = sqlite3_column_int64(last, 0);
            if (current == std::numeric_limits<int64_t>::max()) {
                finished = true;
                break;
            }
            // Rows out of order (a damaged page) can leave the copied maximum where it was: the
            // walk goes on row by row from here rather than read the same range again.
            if (current < lower) {
                break;
            }
            lower = current + 1;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(last);
    return finished;
}

// Copies every row that can be read, walking rowid ranges so that a range behind an unreadable
// page is still reached. Rows whose insertion fails (a duplicate key) are skipped. With
// `native`, ranges are first copied inside SQLite from the attached damaged file. Every pass of
// the walk moves its lower bound forward (a damaged page can hand back a row whose rowid lies
// behind it: that row is skipped), so the walk ends; so does the deadline. False when the
// deadline ended it.
bool copyTableRows(sqlite3* source, sqlite3* destination, const std::string& table, bool native,
                   const RepairDeadline& deadline) {
    const std::vector<std::string> columns = columnNames(source, table);
    if (columns.empty()) {
        return !deadline.passed();
    }
    const std::optional<std::string> rowid = rowidName(source, table, columns);
    int64_t lower = std::numeric_limits<int64_t>::min();
    if (native && rowid &&
        copyRangesNatively(destination, table, *rowid, columns, lower, deadline)) {
        return !deadline.passed();
    }
    std::string insertSQL = "INSERT INTO " + quotedIdentifier(table) + " (";
    std::string placeholders;
    if (rowid) {
        insertSQL += *rowid + ", ";
        placeholders += "?, ";
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        insertSQL += (i ? ", " : "") + quotedIdentifier(columns[i]);
        placeholders += i ? ", ?" : "?";
    }
    insertSQL += ") VALUES (" + placeholders + ")";
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(destination, insertSQL.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        sqlite3_finalize(insert);
        return !deadline.passed();
    }
    const int valueCount = static_cast<int>(columns.size()) + (rowid ? 1 : 0);
    auto insertRow = [&](sqlite3_stmt* row) {
        for (int i = 0; i < valueCount; ++i) {
            sqlite3_bind_value(insert, i + 1, sqlite3_column_value(row, i));
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    };

    if (!rowid) {
        // Without a rowid the rows are read in one walk, up to the first that cannot be read.
        sqlite3_stmt* select = nullptr;
        const std::string sql = "SELECT * FROM " + quotedIdentifier(table);
        if (sqlite3_prepare_v2(source, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
            while (!deadline.passed() && sqlite3_step(select) == SQLITE_ROW) {
                insertRow(select);
            }
        }
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        return !deadline.passed();
    }

    const std::string selectSQL = "SELECT " + *rowid + ", * FROM " + quotedIdentifier(table) +
                                  " WHERE " + *rowid + " >= ?1 ORDER BY " + *rowid + " LIMIT ?2";
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(source, selectSQL.c_str(), -1, &select, nullptr) != SQLITE_OK) {
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        return !deadline.passed();
    }
    uint64_t gap = 1;
    bool finished = false;
    while (!finished && !deadline.passed()) {
        sqlite3_reset(select);
        sqlite3_bind_int64(select, 1, lower);
        sqlite3_bind_int(select, 2, kRepairChunkRows);
        const int64_t start = lower;
        int rows = 0;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(select)) == SQLITE_ROW) {
            ++rows;
            const int64_t current = sqlite3_column_int64(select, 0);
            // A row out of order lies behind the walk: it is not copied (its rowid belongs to
            // another row) and never takes the walk back.
            if (current < lower) {
                continue;
            }
            insertRow(select);
            if (current == std::numeric_limits<int64_t>::max()) {
                finished = true;
                break;
            }
            lower = current + 1;
        }
        if (finished) {
            break;
        }
        if (result == SQLITE_DONE) {
            if (rows < kRepairChunkRows) {
                finished = true;
            } else if (lower == start) {
                // A whole pass of rows behind the walk: step over them as over an unreadable
                // range.
                if (lower > std::numeric_limits<int64_t>::max() - static_cast<int64_t>(gap)) {
                    finished = true;
                } else {
                    lower += static_cast<int64_t>(gap);
                    gap = gap >= (uint64_t{1} << 62) ? gap : gap * 2;
                }
                continue;
            }
            gap = rows > 0 ? 1 : gap;
            continue;
        }
        // An unreadable range: step over it, further each time it goes on failing.
        if (rows > 0) {
            gap = 1;
        }
        if (lower > std::numeric_limits<int64_t>::max() - static_cast<int64_t>(gap)) {
            finished = true;
        } else {
            lower += static_cast<int64_t>(gap);
            gap = gap >= (uint64_t{1} << 62) ? gap : gap * 2;
        }
    }
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    return !deadline.passed();
}

struct TableText {
    std::string name;
    std::string sql;
};

bool rebuildInto(sqlite3* damaged, sqlite3* rebuilt, const fs::path& damagedPath, bool allowNative,
                 const RepairDeadline& deadline) {
    std::vector<TableText> tables;
    sqlite3_stmt* master = nullptr;
    if (sqlite3_prepare_v2(damaged, "SELECT tbl_name, sql FROM sqlite_master WHERE type = 'table';",
                           -1, &master, nullptr) != SQLITE_OK) {
        sqlite3_finalize(master);
        return false;
    }
    while (sqlite3_step(master) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(master, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(master, 1));
        tables.push_back({name ? name : "", sql ? sql : ""});
    }
    sqlite3_finalize(master);
    // The damaged file read by the rebuilt connection itself, when SQLite can attach it (its
    // path bound as a value, never formatted into SQL); only read from.
    bool native = false;
    if (allowNative) {
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(rebuilt, "ATTACH DATABASE ?1 AS damaged", -1, &attach, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(attach, 1, damagedPath.c_str(), -1, SQLITE_TRANSIENT);
            native = sqlite3_step(attach) == SQLITE_DONE;
        }
        sqlite3_finalize(attach);
    }
    if (!execute(rebuilt, "BEGIN IMMEDIATE")) {
        return false;
    }
    for (const TableText& table : tables) {
        if (table.name.empty() || lowercased(table.name).rfind("sqlite_", 0) == 0) {
            continue;
        }
        if (!tableExists(rebuilt, table.name) && !runCreationText(rebuilt, table.name, table.sql)) {
            continue;
        }
        if (!copyTableRows(damaged, rebuilt, table.name, native, deadline)) {
            // Out of time: the damaged file cannot be repaired within the limit.
            OV_LOG_ERROR("Backuper: The repair of the damaged database ran out of time at table " +
                         table.name);
            execute(rebuilt, "ROLLBACK");
            return false;
        }
        if (sqlite3_get_autocommit(rebuilt)) {
            // A failed range took the whole transaction with it: the caller starts again
            // without the attached reading.
            return false;
        }
    }
    if (!BackupFaultPoints::reach("repair.commit") || !execute(rebuilt, "COMMIT")) {
        execute(rebuilt, "ROLLBACK");
        return false;
    }
    if (native) {
        execute(rebuilt, "DETACH DATABASE damaged");
    }
    return true;
}

// MARK: - Cleanup helpers

std::vector<std::string> directoryItems(const fs::path& directory, bool& listed) {
    std::vector<std::string> names;
    std::error_code ec;
    listed = false;
    fs::directory_iterator it(directory, ec);
    if (ec) {
        OV_LOG_DEBUG("Error in 'contentsOfDirectoryAtPath': " + ec.message());
        return names;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        names.push_back(it->path().filename().string());
    }
    listed = true;
    std::sort(names.begin(), names.end());
    return names;
}

void deleteItem(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        OV_LOG_DEBUG("Error: " + ec.message());
    }
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool itemExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One round of percent decoding; none when the text is not valid percent encoding.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string fullyDecodedName(const std::string& name) {
    std::string current = name;
    for (int round = 0; round < 32; ++round) {
        const std::optional<std::string> next = percentDecoded(current);
        if (!next || *next == current) {
            break;
        }
        current = *next;
    }
    return current;
}

// A decoded name that would leave the folder, or is no name at all, is not applied.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

class BackuperDatabaseServices : public DatabaseBackupServices {
public:
    bool testIntegrity(const std::filesystem::path& path) override {
        return Backuper::testIntegrity(path);
    }
    bool repairDatabase(const std::filesystem::path& path) override {
        return Backuper::repairDatabase(path);
    }
};

// The connections a test of a file written here runs its parts on: the restore waits for the
// test before it swaps the folder in, so it takes up to four cores (the largest table's part
// is most of the test, so more would rarely shorten it).
unsigned checkThreadsForFilesWrittenHere() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

}  // namespace

// MARK: - Integrity and repair

bool Backuper::testIntegrity(const fs::path& path, bool writtenHere) {
    if (!OVFilesUtils::isFileExistsAtPath(path)) {
        return false;
    }
    OVFilesUtils::fixProtectionAndPermissionAtPath(path);
    return DatabaseBackupServices::testIntegrityAtPath(
        path, writtenHere, writtenHere ? checkThreadsForFilesWrittenHere() : 1);
}

fs::path Backuper::repearedDatabasePathWithDatabasePath(const fs::path& path) {
    return path.parent_path() / "repairedDatabase.sql";
}

void Backuper::createEmptyDatabaseWithDatabasePath(const fs::path& path) {
    if (itemExists(path)) {
        return;
    }
    const auto bundle = OVApplicationBundle::current();
    const std::optional<fs::path> resource =
        bundle ? bundle->pathForResource("repairedDatabase", "sql") : std::nullopt;
    if (!resource) {
        return;
    }
    BackupFileOperations::copyFileSynced(*resource, path);
}

bool Backuper::repairDatabase(const fs::path& path) {
    if (!OVFilesUtils::isFileExistsAtPath(path)) {
        return false;
    }
    OVFilesUtils::fixProtectionAndPermissionAtPath(path);
    sqlite3* damaged = openDatabase(path, SQLITE_OPEN_READWRITE);
    if (!damaged) {
        return false;
    }
    const fs::path repaired = repearedDatabasePathWithDatabasePath(path);
    const RepairDeadline deadline(repairTimeLimit());
    deadline.watch(damaged);
    const auto attempt = [&](bool allowNative) {
        if (deadline.passed()) {
            return false;
        }
        // A file left by an interrupted attempt may already hold rows: start from the resource.
        BackupFileOperations::removeItemIfExists(repaired);
        BackupFileOperations::removeItemIfExists(fs::path(repaired.string() + "-journal"));
        createEmptyDatabaseWithDatabasePath(repaired);
        sqlite3* rebuilt = OVFilesUtils::isFileExistsAtPath(repaired)
                               ? openDatabase(repaired, SQLITE_OPEN_READWRITE)
                               : nullptr;
        if (!rebuilt) {
            return false;
        }
        // The rebuilt file is scratch until it is renamed into place (a crash leaves it to be
        // made again), so its journal stays in memory (a failed row is still undone) and it
        // needs no syncs of its own: it is synced once, whole, after the integrity test.
        execute(rebuilt, "PRAGMA journal_mode = MEMORY");
        execute(rebuilt, "PRAGMA synchronous = OFF");
        deadline.watch(rebuilt);
        const bool rebuiltOk = rebuildInto(damaged, rebuilt, path, allowNative, deadline);
        RepairDeadline::unwatch(rebuilt);
        sqlite3_close_v2(rebuilt);
        return rebuiltOk;
    };
    bool ok = attempt(true) || attempt(false);
    RepairDeadline::unwatch(damaged);
    sqlite3_close_v2(damaged);
    if (!ok && deadline.passed()) {
        OV_LOG_ERROR(
            "Backuper: The database could not be repaired within " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(repairTimeLimit()).count()) +
            " s");
    }
    ok = ok &&
         DatabaseBackupServices::testIntegrityAtPath(repaired, true,
                                                     checkThreadsForFilesWrittenHere()) &&
         BackupFileOperations::syncFile(repaired);
    if (!ok) {
        BackupFileOperations::removeItemIfExists(repaired);
        return false;
    }
    // The damaged file's own journal files would be applied to the rebuilt one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        BackupFileOperations::removeItemIfExists(fs::path(path.string() + suffix));
    }
    if (!BackupFaultPoints::reach("repair.rename") ||
        !BackupFileOperations::renameItem(repaired, path, false)) {
        BackupFileOperations::removeItemIfExists(repaired);
        return false;
    }
    BackupFileOperations::syncDirectory(path.parent_path());
    return true;
}

void Backuper::setRepairTimeLimit(std::chrono::steady_clock::duration limit) {
    repairTimeLimit() = limit;
}

std::chrono::steady_clock::duration Backuper::repairTimeLimitValue() {
    return repairTimeLimit();
}

bool Backuper::copyDatabaseFrom(const fs::path& from, const fs::path& to, fnd::Error* error) {
    if (from.empty()) {
        if (error) {
            *error = fnd::Error("CreateBackupException. Empty path", 0);
        }
        return false;
    }
    fnd::Error openError;
    const SQLiteConnectionPtr source =
        SQLiteConnection::openConnectionForReadAtPath(from, &openError);
    if (!source) {
        if (error) {
            *error = fnd::Error("CreateBackupException. Can't open database", 1, {}, openError);
        }
        return false;
    }
    BackupFileOperations::removeItemIfExists(to);
    OVFilesUtils::fixProtectionAndPermissionAtPath(to.parent_path());
    const SQLiteConnectionPtr destination =
        SQLiteConnection::openConnectionForWriteAtPath(to, &openError);
    if (!destination) {
        source->closeWithError();
        if (error) {
            *error = fnd::Error("CreateBackupException. Can't open database", 1, {}, openError);
        }
        return false;
    }
    fnd::Error copyError;
    const bool ok = source->backupTo(*destination, &copyError);
    source->closeWithError();
    destination->closeWithError();
    if (!ok) {
        OV_LOG_ERROR("Backuper: Failed to create database backup. Error: " +
                     copyError.localizedDescription());
        if (error) {
            fnd::Value::Dictionary userInfo;
            userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(copyError.localizedDescription());
            *error = fnd::Error(kBackuperErrorDomain, copyError.code, std::move(userInfo));
        }
    }
    return ok;
}

// MARK: - Clone cleanup

const std::vector<std::string>& Backuper::directoryCheckListForClones() {
    static const std::vector<std::string> list = {
        "CustomGuideImages", "ObjectsData",        "SyncFilesSend", "SyncFilesReceive",
        "database.sql",      "SettingsData.plist", "CloudData"};
    return list;
}

const std::vector<std::string>& Backuper::fileExtensionsListForDeleting() {
    static const std::vector<std::string> list = {"pdf", "csv", "qif"};
    return list;
}

bool Backuper::isUUID(const std::string& text) {
    static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
                                    std::regex::icase);
    return text.size() == 36 && std::regex_match(text, pattern);
}

void Backuper::clearClonedFiles(const UserAccount& profile) {
    if (!isPlainName(profile.primaryKey())) {
        return;
    }
    clearClonedFilesOfProfileFolder(profile.accountPath());
}

void Backuper::clearClonedFilesOfProfileFolder(const fs::path& profileFolder) {
    try {
        if (!fnd::ProtectedData::isAvailable()) {
            OVFilesUtils::fixProtectionAndPermissionAtPath(profileFolder);
        }
        deleteClonedFilesInDirectory(profileFolder, directoryCheckListForClones(),
                                     fileExtensionsListForDeleting());
        deleteNotUUIDFilesInDirectory(profileFolder / "ObjectsData");
        deleteNotUUIDFilesInDirectory(profileFolder / "CustomGuideImages");
        clearClonedFilesInDirectory(profileFolder);
        deleteLocalArchivePathIfExists(profileFolder);
    } catch (const std::exception& exception) {
        OV_LOG_DEBUG(std::string("Exception: ") + exception.what());
    }
}

void Backuper::deleteClonedFilesInDirectory(const fs::path& directory,
                                            const std::vector<std::string>& checkList,
                                            const std::vector<std::string>& deleteExtensionsList) {
    if (!isDirectory(directory)) {
        return;
    }
    bool listed = false;
    const std::vector<std::string> names = directoryItems(directory, listed);
    for (const std::string& name : names) {
        bool deleted = false;
        for (const std::string& known : checkList) {
            if (name.find(known) == std::string::npos) {
                continue;
            }
            // The open database's own journal files hold committed data: never clones.
            const bool databaseCompanion =
                known == "database.sql" &&
                (name == "database.sql-wal" || name == "database.sql-shm" ||
                 name == "database.sql-journal");
            if (name != known && name != ".localiCloudDatabase.sql" && !databaseCompanion) {
                deleteItem(directory / name);
                deleted = true;
            }
            break;
        }
        if (deleted) {
            continue;
        }
        std::string extension = fs::path(name).extension().string();
        if (!extension.empty()) {
            extension.erase(0, 1);
        }
        if (!extension.empty() &&
            std::find(deleteExtensionsList.begin(), deleteExtensionsList.end(), extension) !=
                deleteExtensionsList.end()) {
            deleteItem(directory / name);
        }
    }
}

void Backuper::deleteNotUUIDFilesInDirectory(const fs::path& directory) {
    if (!isDirectory(directory)) {
        return;
    }
    bool listed = false;
    for (const std::string& name : directoryItems(directory, listed)) {
        if (!isUUID(fs::path(name).stem().string())) {
            deleteItem(directory / name);
        }
    }
}

void Backuper::clearClonedFilesInDirectory(const fs::path& directory) {
    if (!isDirectory(directory)) {
        return;
    }
    bool listed = false;
    for (const std::string& name : directoryItems(directory, listed)) {
        fs::path item = directory / name;
        const std::string decoded = fullyDecodedName(name);
        if (decoded != name && isPlainName(decoded)) {
            const fs::path target = directory / decoded;
            if (itemExists(target)) {
                std::error_code ec;
                fs::remove_all(item, ec);
                if (ec) {
                    OV_LOG_DEBUG("Error in 'removeItemAtPath': " + ec.message());
                }
                continue;
            }
            std::error_code ec;
            fs::rename(item, target, ec);
            if (ec) {
                OV_LOG_DEBUG("Error in 'moveItemAtPath': " + ec.message());
            } else {
                item = target;
            }
        }
        if (isDirectory(item)) {
            clearClonedFilesInDirectory(item);
        }
    }
}

void Backuper::deleteLocalArchivePathIfExists(const fs::path& directory) {
    const fs::path marker = directory / ".localArchivePath";
    if (!itemExists(marker)) {
        return;
    }
    std::error_code ec;
    fs::remove_all(marker, ec);
    if (ec) {
        OV_LOG_DEBUG("Error deleting .localArchivePath " + ec.message());
    }
}

void Backuper::registerDatabaseBackupServices() {
    DatabaseBackupServices::setShared(std::make_shared<BackuperDatabaseServices>());
}

}  // namespace orv
