/*
 * Runs SQL on one SQLite handle and keeps prepared statements for reuse by their exact text. Work
 * with inputs goes through prepareSQL(), which takes a free statement from the cache or compiles
 * and caches a new one, then binds; the schema queries use the same path. executeSQL() with text
 * alone bypasses the cache and finalises its statement at once. The connection must be open before
 * SQL runs, and closing empties the cache first, because SQLite refuses to close a handle that
 * still has statements.
 */
#include "app/core/storage/queue/OVSQLiteConnection.h"

#include <cstdio>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "platform/foundation/UnicodeString.h"

#include <sqlite3.h>

namespace orv {
namespace {

constexpr const char* kConnectionClassName = "OVSQLiteConnection";
// The size up to which a savepoint's journal stays in memory.
constexpr int kStatementJournalSpill = 8 << 20;
// The name is a bound value, so lookups of different tables share one text and one cache key. A
// view of that name does not match.
constexpr const char* kTableExistsSQL =
    "SELECT 1 FROM \"sqlite_master\" WHERE \"type\"='table' AND lower(\"name\")=? LIMIT 1;";

std::string addressText(const void* pointer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

// SQLite's built-in lower() changes ASCII letters only; the bound name must
// match what it gives.
std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

void logPrepareFailure(int rc, const char* message, const std::string& sql,
                       const std::string& path) {
    OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Error: " + std::to_string(rc) + " \"" +
                 message + "\"");
    OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Query: " + sql);
    OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Path: " + path);
}

// SQLite reports success with a null handle for blank or comment-only text. Turning that into
// SQLITE_MISUSE (21) spares callers a separate null check.
fnd::Error emptyStatementError() {
    return OVSQLiteConnection::errorWithCode(SQLITE_MISUSE, "The SQL text holds no statement");
}

// A new statement handle of the SQL text, which the caller finalises; an error (logged) when
// SQLite refuses the text or it holds no statement.
fnd::Result<sqlite3_stmt*> prepareHandle(const OVSQLiteConnection& connection,
                                         const std::string& sql) {
    sqlite3* db = connection.pDb();
    sqlite3_stmt* handle = nullptr;
    // The length counts the closing zero byte, which lets SQLite read the text without copying it.
    // No tail pointer is requested, so of "SELECT 1; SELECT 2" the first statement is compiled and
    // the rest ignored.
    const int rc =
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &handle, nullptr);
    if (rc != SQLITE_OK) {
        // A copy, since sqlite3_errmsg() returns text owned by the connection, which a later
        // SQLite call may overwrite.
        const std::string message = sqlite3_errmsg(db);
        logPrepareFailure(rc, message.c_str(), sql, connection.sqlitePath());
        sqlite3_finalize(handle);
        return OVSQLiteConnection::errorWithCode(rc, message);
    }
    if (!handle) {
        return emptyStatementError();
    }
    return handle;
}

}  // namespace

OVSQLiteConnection::OVSQLiteConnection(std::optional<std::string> path)
    : databasePath_(std::move(path)) {}

OVSQLiteConnection::~OVSQLiteConnection() {
    close();
}

std::shared_ptr<OVSQLiteConnection> OVSQLiteConnection::newWithPath(
    std::optional<std::string> path) {
    return std::make_shared<OVSQLiteConnection>(std::move(path));
}

void OVSQLiteConnection::configure() {
    // SQLite runs in serialized mode for the whole process; the mode must be
    // set before any handle opens, the statement layer's included (it calls
    // this too). This layer's handles then opt out of their own mutex by their
    // open flags and rely on the database queue instead.
    static std::once_flag configureOnce;
    std::call_once(configureOnce, [] {
        // Each step runs only when the one before succeeded; SQLite refuses a change of mode
        // once it is initialised, so the shutdown comes first.
        if (sqlite3_shutdown() == SQLITE_OK &&
            sqlite3_config(SQLITE_CONFIG_SERIALIZED) == SQLITE_OK) {
            // A savepoint keeps the pages it changes in its own journal, which SQLite writes
            // to a temporary file past 64 KiB: a write path opening a savepoint per record
            // then writes every page it touches to that file. They stay in memory up to 8 MiB.
            sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementJournalSpill);
            sqlite3_initialize();
        }
    });
}

bool OVSQLiteConnection::isThreadSafe() {
    // Tells how the library was compiled, not the mode set by configure(): zero means its mutex
    // code was left out.
    return sqlite3_threadsafe() != 0;
}

std::string OVSQLiteConnection::sqliteLibVersion() {
    const char* version = sqlite3_libversion();
    return version ? version : "";
}

// Minor and patch take three digits each: 3.30.0 gives 3030000.
int64_t OVSQLiteConnection::sqliteLibVersionNumber() {
    return sqlite3_libversion_number();
}

fnd::Error OVSQLiteConnection::errorWithCode(int64_t code, const std::string& message) {
    return fnd::Error(kOVSQLiteConnectionErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(message)}});
}

std::string OVSQLiteConnection::sqlitePath() const {
    if (!databasePath_) {
        return ":memory:";
    }
    return *databasePath_;
}

std::string OVSQLiteConnection::description() const {
    return "<" + std::string(kConnectionClassName) + ": " + addressText(this) + "> at path: '" +
           sqlitePath() + "'";
}

fnd::Error OVSQLiteConnection::notOpenError() const {
    const std::string text = "The database '" + addressText(this) + "' is not open";
    OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Error: " + text);
    return errorWithCode(SQLITE_MISUSE, text);
}

fnd::Status OVSQLiteConnection::openWithFlags(int flags) {
    // The flags are not compared: a connection opened read-write stays so when asked to open
    // read-only. Close it first to change the mode.
    if (isOpen_) {
        return fnd::Status::success();
    }
    configure();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    const std::string path = sqlitePath();
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle is null when SQLite could not allocate one; the general text for the code is
        // used then. The message is copied before the close below frees its owner.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        OV_LOG_DEBUG(std::string(kConnectionClassName) +
                     ": Error opening with code: " + std::to_string(rc) + " message: " + message);
        // SQLite hands out a handle even when opening fails; it is of no use.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return errorWithCode(rc, message);
    }
    isOpen_ = true;
    return fnd::Status::success();
}

// Asks for the first remaining statement on each pass, because the previous one has just been
// freed and cannot serve as a starting point. Finalising takes a statement off the handle's list,
// so the loop ends. Whoever prepared it must not use the pointer afterwards.
void OVSQLiteConnection::finalizeLeakedStatements() {
    // Every statement of this layer is finalised by clearCachedStatements();
    // what is left was prepared on the handle by someone else.
    while (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr)) {
        OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Closing leaked statement");
        sqlite3_finalize(statement);
    }
}

// Tries sqlite3_close() first, since it reports leftover statements as SQLITE_BUSY where
// sqlite3_close_v2() would succeed and hide them. On that answer it finalises the leftovers and
// tries once more. A second failure has another cause, such as an unfinished backup, and is
// returned as the error.
fnd::Status OVSQLiteConnection::closeWithError() {
    if (!db_) {
        isOpen_ = false;
        return fnd::Status::success();
    }
    // Must come before the close, which cached statements would otherwise block.
    clearCachedStatements();
    int rc = sqlite3_close(db_);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Could not close database with code: " +
                     std::to_string(rc) + " message: " + sqlite3_errmsg(db_));
        finalizeLeakedStatements();
        rc = sqlite3_close(db_);
    }
    fnd::Status status;
    if (rc != SQLITE_OK) {
        OV_LOG_DEBUG(std::string(kConnectionClassName) + ": Error closing with code: " +
                     std::to_string(rc) + " message: " + sqlite3_errmsg(db_));
        status = errorWithCode(rc, sqlite3_errmsg(db_));
        // The handle is not leaked: SQLite frees it once what still holds it
        // (an unfinished backup, say) is gone.
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    isOpen_ = false;
    return status;
}

void OVSQLiteConnection::close() {
    (void)closeWithError();
}

fnd::Result<std::shared_ptr<OVSQLiteStatement>> OVSQLiteConnection::prepareStatement(
    const std::string& sql) {
    auto handle = prepareHandle(*this, sql);
    if (!handle) {
        return handle.error();
    }
    return OVSQLiteStatement::newWithStatement(*handle);
}

// Looks in the cache, compiles on a miss, binds, then counts the use. The statement stays taken
// until its reset(); if a caller forgets that, the next prepare of the same text compiles another.
fnd::Result<std::shared_ptr<OVSQLiteStatement>> OVSQLiteConnection::prepareSQL(
    const std::string& sql, const std::optional<fnd::Value::Array>& arguments,
    const std::optional<fnd::Value::Dictionary>& parameters) {
    if (!isOpen_) {
        return notOpenError();
    }
    std::shared_ptr<OVSQLiteStatement> statement = cachedStatementForQuery(sql);
    if (!statement || !statement->pStmt()) {
        auto prepared = prepareStatement(sql);
        if (!prepared) {
            return prepared.error();
        }
        statement = std::move(prepared.value());
        // Cached before binding, so a text that compiles stays available even if its inputs turn
        // out wrong.
        setCachedStatement(statement, sql);
    }
    fnd::Status bound;
    if (parameters) {
        bound = statement->bindParameters(parameters);
    } else if (arguments) {
        bound = statement->bindArguments(arguments);
    }
    if (!bound) {
        // Without this the statement would stay marked as in use and the cache could not hand it
        // out again.
        statement->reset();
        return bound.error();
    }
    // Counts successful bindings: two good prepares and a failed one leave 2.
    statement->setUseCount(statement->useCount() + 1);
    return statement;
}

fnd::Result<std::shared_ptr<OVSQLiteStatement>> OVSQLiteConnection::prepareSQL(
    const std::string& sql) {
    return prepareSQL(sql, std::nullopt, std::nullopt);
}

fnd::Result<std::shared_ptr<OVSQLiteStatement>> OVSQLiteConnection::prepareSQL(
    const std::string& sql, const fnd::Value::Array& arguments) {
    return prepareSQL(sql, arguments, std::nullopt);
}

fnd::Result<std::shared_ptr<OVSQLiteStatement>> OVSQLiteConnection::prepareSQL(
    const std::string& sql, const fnd::Value::Dictionary& parameters) {
    return prepareSQL(sql, std::nullopt, parameters);
}

fnd::Status OVSQLiteConnection::executeSQL(const std::string& sql) {
    if (!isOpen_) {
        return notOpenError();
    }
    auto handle = prepareHandle(*this, sql);
    if (!handle) {
        return handle.error();
    }
    // One step completes statements such as BEGIN or CREATE TABLE. A query is accepted too:
    // SQLITE_ROW counts as success and its row is discarded.
    const int rc = sqlite3_step(*handle);
    // Read the message before finalising, which may replace it.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(*handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return errorWithCode(rc, message);
    }
    return fnd::Status::success();
}

fnd::Status OVSQLiteConnection::executeCached(
    const std::string& sql, const std::optional<fnd::Value::Array>& arguments,
    const std::optional<fnd::Value::Dictionary>& parameters) {
    auto statement = prepareSQL(sql, arguments, parameters);
    if (!statement) {
        return statement.error();
    }
    // The outcome is kept across the reset, which runs on failure too, so after a constraint error
    // the statement is free for the next call.
    fnd::Status status = (*statement)->nextWithError();
    (*statement)->reset();
    return status;
}

fnd::Status OVSQLiteConnection::executeSQL(const std::string& sql,
                                           const fnd::Value::Array& arguments) {
    return executeCached(sql, arguments, std::nullopt);
}

fnd::Status OVSQLiteConnection::executeSQL(const std::string& sql,
                                           const fnd::Value::Dictionary& parameters) {
    return executeCached(sql, std::nullopt, parameters);
}

// Closes statements that callers still hold as well. Their shared pointers keep the objects alive
// but without a SQLite handle, so call this when no one is stepping through rows.
void OVSQLiteConnection::clearCachedStatements() {
    std::lock_guard lock(statementsCacheMutex_);
    for (auto& [sql, statements] : statementsCache_) {
        for (auto& statement : statements) {
            statement->close();
        }
    }
    statementsCache_.clear();
}

// With two statements held for one text, the list has two entries and the answer is null, so
// prepareSQL() adds a third. Once the first is reset, the next request gets that one.
std::shared_ptr<OVSQLiteStatement> OVSQLiteConnection::cachedStatementForQuery(
    const std::string& sql) {
    std::lock_guard lock(statementsCacheMutex_);
    const auto found = statementsCache_.find(sql);
    if (found == statementsCache_.end()) {
        return nullptr;
    }
    for (auto& statement : found->second) {
        if (statement->prepareForReuse()) {
            return statement;
        }
    }
    return nullptr;
}

// Appends without looking for duplicates, so add a given statement once.
void OVSQLiteConnection::setCachedStatement(std::shared_ptr<OVSQLiteStatement> statement,
                                            const std::string& sql) {
    if (!statement) {
        return;
    }
    std::lock_guard lock(statementsCacheMutex_);
    statementsCache_[sql].push_back(std::move(statement));
}

int64_t OVSQLiteConnection::changesCount() const {
    return db_ ? sqlite3_changes64(db_) : 0;
}

// Counts from the opening of the current handle; reopening starts again at 0.
int64_t OVSQLiteConnection::totalChangesCount() const {
    return db_ ? sqlite3_total_changes64(db_) : 0;
}

// Autocommit is off from BEGIN, or an outermost SAVEPOINT, until the matching end. SQLite also
// turns it back on when it rolls back by itself after certain errors, which a flag kept by the
// caller would miss.
bool OVSQLiteConnection::isInTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

bool OVSQLiteConnection::hadError() const {
    if (!db_) {
        return false;
    }
    const int rc = sqlite3_errcode(db_);
    return rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE;
}

// With an open handle this gives an error object even when nothing failed, so check hadError()
// first.
fnd::Error OVSQLiteConnection::lastError() const {
    if (!db_) {
        return errorWithCode(SQLITE_MISUSE, "The database '" + addressText(this) + "' is not open");
    }
    return errorWithCode(sqlite3_errcode(db_), sqlite3_errmsg(db_));
}

bool OVSQLiteConnection::isTableExists(const std::string& tableName) {
    // "DEVICE" is bound as "device" and matches a table created as "Device". Letters beyond ASCII
    // must match exactly.
    auto statement = prepareSQL(kTableExistsSQL, fnd::Value::Array{asciiLowercased(tableName)});
    if (!statement) {
        OV_LOG_ERROR(statement.error().localizedDescription());
        return false;
    }
    auto row = (*statement)->nextHasRow();
    // The column is read before the reset, which ends the row. A failed step counts as no table.
    const bool exists = row.ok() && *row && (*statement)->intForColumnIndex(0) == 1;
    (*statement)->reset();
    return exists;
}

bool OVSQLiteConnection::isColumnExists(const std::string& columnName,
                                        const std::string& tableName) {
    auto statement =
        prepareSQL("PRAGMA table_info(" + OVStringUtils::quotedIdentifier(tableName) + ")");
    if (!statement) {
        return false;
    }
    const std::string wanted = fnd::UnicodeString::lowercase(columnName);
    bool exists = false;
    for (;;) {
        auto row = (*statement)->nextHasRow();
        if (!row || !*row) {
            break;
        }
        const auto name = (*statement)->stringForColumn("name");
        if (name && fnd::UnicodeString::lowercase(*name) == wanted) {
            exists = true;
            // Leaves rows unread; the reset after the loop ends the read that would otherwise stay
            // open.
            break;
        }
    }
    (*statement)->reset();
    return exists;
}

std::vector<std::string> OVSQLiteConnection::columnNamesOfTable(const std::string& tableName) {
    auto statement =
        prepareSQL("PRAGMA table_info(" + OVStringUtils::quotedIdentifier(tableName) + ")");
    if (!statement) {
        OV_LOG_ERROR(statement.error().localizedDescription());
        return {};
    }
    std::vector<std::string> names;
    for (;;) {
        auto row = (*statement)->nextHasRow();
        if (!row || !*row) {
            break;
        }
        if (auto name = (*statement)->stringForColumn("name")) {
            names.push_back(std::move(*name));
        }
    }
    (*statement)->reset();
    return names;
}

}  // namespace orv
