/*
 * Manages the life of SQLite handles and offers a whole-database copy and two schema probes. Both
 * public open helpers lead into one function that configures SQLite, opens the file, adds the
 * Unicode functions and wraps the handle. The handle sits in an atomic pointer, which closing
 * empties under the connection lock before it touches SQLite, so other code sees null rather than
 * a handle being torn down. Failures to open or close are reported as an outer error naming the
 * operation around an inner one with the SQLite result code.
 */
#include "app/core/storage/SQLiteConnection.h"

#include <exception>
#include <utility>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/storage/SQLiteUnicode.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

// SQLITE_OPEN_FULLMUTEX; the platform's "no file protection" flag has no counterpart here.
constexpr int kFullMutex = SQLITE_OPEN_FULLMUTEX;
// Also bounds how late a released lock is noticed: if it frees 10 ms after a refused attempt, the
// copy resumes about 240 ms later.
constexpr int kBackupRetryMilliseconds = 250;

// Configures SQLite when the library loads, before any code can open a handle.
[[maybe_unused]] const bool gConfiguredAtLoad = [] {
    SQLiteConnection::configureSerializedMode();
    // The value means nothing; the constant needs an initialiser so that the call above runs
    // during static initialisation.
    return true;
}();

// The outer code and the SQLite code share one domain, so a code is only clear together with its
// level: 1 outside means a failed open, while 1 inside is SQLITE_ERROR.
fnd::Error errorWithUnderlying(int64_t code, const std::string& description,
                               fnd::Error underlying) {
    return fnd::Error(kSQLiteConnectionErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}},
                      std::move(underlying));
}

}  // namespace

void SQLiteConnection::configureSerializedMode() {
    // One setting for the process, made once for both SQLite layers.
    OVSQLiteConnection::configure();
}

// Takes ownership of a handle that is already open; the destructor closes it.
SQLiteConnection::SQLiteConnection(sqlite3* db, std::string path)
    : pDb_(db), path_(std::move(path)) {}

// Nobody can receive an error here, so none is requested. After an explicit successful close this
// does nothing.
SQLiteConnection::~SQLiteConnection() {
    closeWithError(nullptr);
}

fnd::Error SQLiteConnection::sqliteErrorWithCode(int code,
                                                 const std::optional<std::string>& message) {
    // Without a message the dictionary stays empty, and the error carries the code alone.
    fnd::Value::Dictionary info;
    if (message) {
        info[fnd::kLocalizedDescriptionKey] = *message;
    }
    return fnd::Error(kSQLiteConnectionErrorDomain, code, std::move(info));
}

std::shared_ptr<SQLiteConnection> SQLiteConnection::openConnectionForReadAtPath(
    const std::filesystem::path& path, fnd::Error* error) {
    return openConnectionToDatabaseAtPath(path, kOpenReadOnly, error);
}

std::shared_ptr<SQLiteConnection> SQLiteConnection::openConnectionForWriteAtPath(
    const std::filesystem::path& path, fnd::Error* error) {
    return openConnectionToDatabaseAtPath(path, kOpenReadWriteCreate, error);
}

std::shared_ptr<SQLiteConnection> SQLiteConnection::openConnectionToDatabaseAtPath(
    const std::filesystem::path& path, int flags, fnd::Error* error) {
    // Needed besides the load-time call: a static initialiser in another source file may open a
    // connection before the one in this file has run.
    configureSerializedMode();
    const std::string pathText = path.string();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(pathText.c_str(), &db, flags | kFullMutex, nullptr);
    if (rc == SQLITE_OK && db) {
        // A failed registration leaves the built-in functions; the open still succeeds.
        SQLiteUnicode::registerFunctions(db);
        return std::shared_ptr<SQLiteConnection>(new SQLiteConnection(db, pathText));
    }
    if (error) {
        // SQLite usually supplies a handle even when opening fails, and its message is more
        // specific than the generic text for the code. It has to be read before the handle is
        // closed below. The handle is null when SQLite could not allocate one.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        *error = errorWithUnderlying(kSQLiteConnectionErrorOpen,
                                     "Failed to open database at path '" + pathText + "'",
                                     sqliteErrorWithCode(rc, message));
    }
    if (db) {
        sqlite3_close_v2(db);
    }
    return nullptr;
}

bool SQLiteConnection::closeWithError(fnd::Error* error) {
    // A quick exit without the lock. Another thread may still close the connection before the lock
    // is taken, which is why the exchange below checks again.
    if (!pDb()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Clearing the pointer before closing means that only one caller gets the handle, and that
    // statements checking pDb() from here on find the connection closed.
    sqlite3* db = pDb_.exchange(nullptr, std::memory_order_acq_rel);
    if (!db) {
        return true;
    }
    // A plain close is refused with SQLITE_BUSY while statements or backups remain, and it leaves
    // the handle usable, so the cleanup below can still work with it.
    int rc = sqlite3_close(db);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // Statements still open: finalise them. Their wrappers see the connection closed and
        // never touch their handles again.
        while (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr)) {
            // The SQL text belongs to the statement, so it is logged before finalising. Each pass
            // asks for the first remaining statement, because the previous one no longer exists to
            // continue from.
            OV_LOG(kLogFlagDebug, kOVLogContextGeneral,
                   std::string("SQLiteConnection: Closing leaked statement: ") +
                       (sqlite3_sql(statement) ? sqlite3_sql(statement) : ""));
            sqlite3_finalize(statement);
        }
        rc = sqlite3_close(db);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Only an unfinished backup can still hold the handle: SQLite closes it as soon as
            // that ends, so the handle is not left open for good.
            rc = sqlite3_close_v2(db);
        }
    }
    if (rc == SQLITE_OK) {
        return true;
    }
    if (error) {
        *error = errorWithUnderlying(kSQLiteConnectionErrorClose,
                                     "Failed to close database at path '" + path_ + "'",
                                     sqliteErrorWithCode(rc, std::string(sqlite3_errmsg(db))));
    }
    // The handle could not be closed: keep it, so that it is neither leaked nor reported closed.
    pDb_.store(db, std::memory_order_release);
    return false;
}

bool SQLiteConnection::backupTo(SQLiteConnection& destination, fnd::Error* error) {
    // Declared outside the try block so that the finish call below also runs after an exception.
    sqlite3_backup* backup = nullptr;
    bool result = false;
    try {
        sqlite3* target = destination.pDb();
        sqlite3* source = pDb();
        if (!target || !source) {
            // No SQLite call has failed at this point, so the misuse code is supplied by hand to
            // give callers an ordinary SQLite error.
            fnd::Error failure = sqliteErrorWithCode(SQLITE_MISUSE, sqlite3_errstr(SQLITE_MISUSE));
            OV_LOG_WARN("SQLiteConnection: Failed to perform backup_init. Error: " +
                        GeneralErrors::descriptionOfError(failure));
            if (error) {
                *error = failure;
            }
            return false;
        }
        backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup) {
            // SQLite records a failed backup_init on the destination handle, so code and message
            // are read from there and not from the source.
            fnd::Error failure =
                sqliteErrorWithCode(sqlite3_errcode(target), std::string(sqlite3_errmsg(target)));
            OV_LOG_WARN("SQLiteConnection: Failed to perform backup_init. Error: " +
                        GeneralErrors::descriptionOfError(failure));
            if (error) {
                *error = failure;
            }
            return false;
        }
        // -1 asks for all remaining pages in one step, so an undisturbed copy answers SQLITE_DONE
        // at once. Busy and locked are not fatal to a backup: the same object is stepped again
        // after the pause.
        int rc = sqlite3_backup_step(backup, -1);
        while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(kBackupRetryMilliseconds);
            rc = sqlite3_backup_step(backup, -1);
        }
        if (rc == SQLITE_DONE) {
            result = true;
        } else {
            fnd::Error failure = sqliteErrorWithCode(rc, std::string(sqlite3_errstr(rc)));
            OV_LOG_WARN("SQLiteConnection: Failed to perform backup_step. Error: " +
                        GeneralErrors::descriptionOfError(failure));
            if (error) {
                *error = failure;
            }
        }
    } catch (const std::exception& exception) {
        if (error) {
            *error = GeneralErrors::ov_errorWithException(exception);
        }
        result = false;
    }
    if (backup) {
        // Finishing is required after a failed step too, since it releases the backup and rolls
        // back an incomplete write. Its code is only reported when the steps succeeded, so an
        // earlier error is not overwritten.
        const int finish = sqlite3_backup_finish(backup);
        if (result && finish != SQLITE_OK) {
            // The copy reported done but could not be completed: never report that as success.
            if (error) {
                *error = sqliteErrorWithCode(finish, std::string(sqlite3_errstr(finish)));
            }
            result = false;
        }
    }
    return result;
}

// A query that cannot be prepared or bound also answers false, so false does not prove that the
// table is absent. The name must match exactly, and views do not count.
bool databaseHasTable(sqlite3* db, const std::string& tableName) {
    if (!db || tableName.empty()) {
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, tableName.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) {
        found = sqlite3_step(statement) == SQLITE_ROW;
    }
    // Also reached when preparing failed; the statement is null then, and finalising null is a
    // no-op.
    sqlite3_finalize(statement);
    return found;
}

// A missing table yields no rows and therefore false, not an error. Unlike the table probe, this
// one also finds the columns of views.
bool databaseHasColumn(sqlite3* db, const std::string& tableName, const std::string& columnName) {
    if (!db || tableName.empty() || columnName.empty()) {
        return false;
    }
    // The table-valued form of the pragma takes the table name as a bound value.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &statement, nullptr) !=
            SQLITE_OK ||
        sqlite3_bind_text(statement, 1, tableName.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    // Both sides are lowercased, so a column declared as primaryKey is found when asked for as
    // PRIMARYKEY.
    const std::string wanted = fnd::UnicodeString::lowercase(columnName);
    bool found = false;
    while (!found && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        found = name && fnd::UnicodeString::lowercase(name) == wanted;
    }
    sqlite3_finalize(statement);
    return found;
}

}  // namespace orv
