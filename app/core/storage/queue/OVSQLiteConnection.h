#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteStatement.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

struct sqlite3;

namespace orv {

// The domain of every error of this layer: code = SQLite result code,
// description = SQLite's message or the layer's own text.
inline constexpr const char* kOVSQLiteConnectionErrorDomain = "OVSQLiteConnection";

// One SQLite connection with a cache of prepared statements, positional and
// named parameters, and schema queries.
//
// The connection has no SQLite mutex of its own (its open flags ask for
// none): it is used by one thread at a time, which OVSQLiteDatabase ensures by
// running all work on its serial queue. The statement cache has its own lock.
class OVSQLiteConnection {
public:
    // SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX.
    static constexpr int kOpenReadWriteFlags = 32774;
    // SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX.
    static constexpr int kOpenReadOnlyFlags = 32769;

    // `path`: a file; the empty text opens a temporary database, none an
    // in-memory one.
    explicit OVSQLiteConnection(std::optional<std::string> path);
    ~OVSQLiteConnection();
    OVSQLiteConnection(const OVSQLiteConnection&) = delete;
    OVSQLiteConnection& operator=(const OVSQLiteConnection&) = delete;

    static std::shared_ptr<OVSQLiteConnection> newWithPath(std::optional<std::string> path);

    // Makes sure SQLite runs in the process-wide serialized mode of the
    // statement layer before this layer opens its first handle. Called by
    // every open; later calls do nothing.
    static void configure();
    static bool isThreadSafe();
    static std::string sqliteLibVersion();
    static int64_t sqliteLibVersionNumber();

    // An error of this layer's domain.
    static fnd::Error errorWithCode(int64_t code, const std::string& message);

    const std::optional<std::string>& databasePath() const { return databasePath_; }
    // The path as SQLite takes it: the path, "" (temporary) or ":memory:".
    std::string sqlitePath() const;
    std::string description() const;

    sqlite3* pDb() const { return db_; }
    bool isOpen() const { return isOpen_.load(); }

    // Opening an open connection succeeds without reopening.
    fnd::Status openWithFlags(int flags);
    // Finalises every statement and closes the handle. The connection is
    // closed afterwards in every case; an error tells that SQLite could not
    // release the file at once (the handle is then freed when its last
    // statement goes).
    fnd::Status closeWithError();
    void close();

    // A statement in use, bound to the named parameters when given, else to
    // the positional arguments when given. The caller steps it and calls
    // reset() when done.
    fnd::Result<std::shared_ptr<OVSQLiteStatement>> prepareSQL(
        const std::string& sql, const std::optional<fnd::Value::Array>& arguments,
        const std::optional<fnd::Value::Dictionary>& parameters);
    fnd::Result<std::shared_ptr<OVSQLiteStatement>> prepareSQL(const std::string& sql);
    fnd::Result<std::shared_ptr<OVSQLiteStatement>> prepareSQL(const std::string& sql,
                                                               const fnd::Value::Array& arguments);
    fnd::Result<std::shared_ptr<OVSQLiteStatement>> prepareSQL(
        const std::string& sql, const fnd::Value::Dictionary& parameters);

    // One-off statement (transaction control, schema changes), not cached:
    // prepared, stepped once and finalised.
    fnd::Status executeSQL(const std::string& sql);
    // Cached statement with inputs, stepped once and reset.
    fnd::Status executeSQL(const std::string& sql, const fnd::Value::Array& arguments);
    fnd::Status executeSQL(const std::string& sql, const fnd::Value::Dictionary& parameters);

    void clearCachedStatements();
    // A free statement of exactly this text, reset and now in use; or none.
    std::shared_ptr<OVSQLiteStatement> cachedStatementForQuery(const std::string& sql);
    void setCachedStatement(std::shared_ptr<OVSQLiteStatement> statement, const std::string& sql);

    int64_t changesCount() const;
    int64_t totalChangesCount() const;
    bool isInTransaction() const;
    // The handle's last result code is neither OK, ROW nor DONE.
    bool hadError() const;
    fnd::Error lastError() const;

    // Schema queries. Names compare in any letter case; a failure answers
    // false or the empty list.
    bool isTableExists(const std::string& tableName);
    bool isColumnExists(const std::string& columnName, const std::string& tableName);
    std::vector<std::string> columnNamesOfTable(const std::string& tableName);

private:
    fnd::Error notOpenError() const;
    fnd::Result<std::shared_ptr<OVSQLiteStatement>> prepareStatement(const std::string& sql);
    fnd::Status executeCached(const std::string& sql,
                              const std::optional<fnd::Value::Array>& arguments,
                              const std::optional<fnd::Value::Dictionary>& parameters);
    void finalizeLeakedStatements();

    const std::optional<std::string> databasePath_;
    sqlite3* db_ = nullptr;
    // Changed on the database queue, read from any thread (OVSQLiteDatabase asks before it
    // queues work).
    std::atomic<bool> isOpen_{false};

    // Several statements per text: one for each caller holding one at once.
    // Taking a free statement tests and sets its use under this lock, so two
    // prepares never get the same one.
    std::mutex statementsCacheMutex_;
    std::map<std::string, std::vector<std::shared_ptr<OVSQLiteStatement>>, std::less<>>
        statementsCache_;
};

}  // namespace orv
