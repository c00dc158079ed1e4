#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

struct sqlite3;

namespace orv {

inline constexpr const char* kSQLiteConnectionErrorDomain =
    "com.kestrix.orvane.SQLiteConnection.ErrorDomain";
// Codes of kSQLiteConnectionErrorDomain besides the SQLite result codes.
inline constexpr int64_t kSQLiteConnectionErrorOpen = 1;
inline constexpr int64_t kSQLiteConnectionErrorClose = 2;

// One SQLite database handle of the ledger's statement layer.
//
// Every SQLite call that statements, providers and close() make on the handle runs under the
// connection lock, a recursive mutex, so one connection serves the main thread and background
// queues at once. SQLite itself runs in its serialized mode for the whole process and every
// handle is opened with SQLITE_OPEN_FULLMUTEX as well. Once closed, a connection stays closed:
// pDb() is null from then on and every statement made on it behaves as finished.
class SQLiteConnection : public fnd::Object {
public:
    // SQLITE_OPEN_READONLY and SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE.
    static constexpr int kOpenReadOnly = 0x1;
    static constexpr int kOpenReadWriteCreate = 0x6;

    ~SQLiteConnection() override;
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Puts SQLite into its serialized threading mode. Runs once per process, before the first
    // connection of this layer opens (also when the library loads); later calls do nothing.
    // Other SQLite layers of the process call it before opening their own handles.
    static void configureSerializedMode();

    static std::shared_ptr<SQLiteConnection> openConnectionForReadAtPath(
        const std::filesystem::path& path, fnd::Error* error = nullptr);
    static std::shared_ptr<SQLiteConnection> openConnectionForWriteAtPath(
        const std::filesystem::path& path, fnd::Error* error = nullptr);
    // Opens with `flags` plus full mutex, then registers the Unicode SQL functions. On failure
    // answers null, leaves no handle open and, when `error` is given, fills it with a code-1
    // error whose underlying error carries the SQLite result code and message.
    static std::shared_ptr<SQLiteConnection> openConnectionToDatabaseAtPath(
        const std::filesystem::path& path, int flags, fnd::Error* error = nullptr);

    // Closes the handle, finalising statements that were left open. True once the handle is
    // closed or handed to SQLite for a deferred close (sqlite3_close_v2, when an unfinished
    // backup still uses it); false with a code-2 error for any other failure. Closing a closed
    // connection answers true.
    bool closeWithError(fnd::Error* error = nullptr);

    // Copies this connection's "main" database over the destination's, retrying every 250 ms
    // while either side is busy or locked. Neither connection's lock is taken: the caller owns
    // both connections for the duration.
    bool backupTo(SQLiteConnection& destination, fnd::Error* error = nullptr);

    // The open handle; null once closed.
    sqlite3* pDb() const { return pDb_.load(std::memory_order_acquire); }
    bool isOpen() const { return pDb() != nullptr; }
    const std::string& path() const { return path_; }

    // The connection lock. It nests on the same thread.
    std::recursive_mutex& mutex() const { return mutex_; }
    std::unique_lock<std::recursive_mutex> lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    // The connection lock, taken in turn: while the caller waits for it, waiting() counts it, so
    // that a long writer that gives the connection up between its batches can let it in first
    // (the lock itself hands over to whichever thread runs first).
    std::unique_lock<std::recursive_mutex> lockInTurn() const {
        waiting_.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock<std::recursive_mutex> held(mutex_);
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        return held;
    }
    // How many threads wait for the lock through lockInTurn() now.
    int waiting() const { return waiting_.load(std::memory_order_relaxed); }

    // An error of this layer's domain carrying an SQLite result code; the message becomes the
    // localized description when present.
    static fnd::Error sqliteErrorWithCode(int code, const std::optional<std::string>& message);

    std::string className() const override { return "SQLiteConnection"; }

private:
    SQLiteConnection(sqlite3* db, std::string path);

    std::atomic<sqlite3*> pDb_;
    const std::string path_;
    mutable std::recursive_mutex mutex_;
    mutable std::atomic<int> waiting_{0};
};

using SQLiteConnectionPtr = std::shared_ptr<SQLiteConnection>;

// Schema probes on a raw handle, without the connection lock: the migration drivers run them on
// connections they own alone. The names are bound as values, never spliced into SQL.
bool databaseHasTable(sqlite3* db, const std::string& tableName);
// Column names compare without regard to case.
bool databaseHasColumn(sqlite3* db, const std::string& tableName, const std::string& columnName);

}  // namespace orv
