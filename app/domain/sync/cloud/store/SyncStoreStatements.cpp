/*
 * Runs the store's SQL along two paths: through the connection's own calls, with inputs and rows
 * as values, and through the raw sqlite3 handle, with texts bound in place. On both, a failure is
 * logged here and reported as false or none, so callers only test the result. Rows read by the
 * first path can be turned into records by a mapping; savepoints use the second.
 */
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVMappingDeserializer.h"
#include "app/core/foundation/text/OVStringUtils.h"

#include <sqlite3.h>

namespace orv::sync_store {

std::string quoted(const std::string& name) {
    return OVStringUtils::quotedIdentifier(name);
}

namespace {

// The failure text is put straight before the description, so it has to bring its own separator.
void logStatementFailure(const fnd::Error& error, const char* failureText) {
    const std::string description = GeneralErrors::descriptionOfError(error);
    if (failureText != nullptr) {
        OV_LOG_ERROR(failureText + description);
    } else {
        OV_LOG_ERROR(description);
    }
}

}  // namespace

bool executeLogged(OVSQLiteConnection& connection, const std::string& sql) {
    fnd::Status status = connection.executeSQL(sql);
    if (!status) {
        logStatementFailure(status.error(), nullptr);
        return false;
    }
    return true;
}

bool runLogged(OVSQLiteConnection& connection, const std::string& sql,
               const fnd::Value::Array& arguments) {
    fnd::Status status = connection.executeSQL(sql, arguments);
    if (!status) {
        logStatementFailure(status.error(), nullptr);
        return false;
    }
    return true;
}

bool runLogged(OVSQLiteConnection& connection, const std::string& sql,
               const fnd::Value::Dictionary& parameters) {
    fnd::Status status = connection.executeSQL(sql, parameters);
    if (!status) {
        logStatementFailure(status.error(), nullptr);
        return false;
    }
    return true;
}

// Reads all rows before returning. A failure midway discards the rows already read, so none means
// the statement failed and an empty list means nothing matched.
std::optional<std::vector<fnd::Value::Dictionary>> rowsOf(
    OVSQLiteConnection& connection, const std::string& sql,
    const std::optional<fnd::Value::Array>& arguments,
    const std::optional<fnd::Value::Dictionary>& parameters, const char* failureText) {
    auto statement = connection.prepareSQL(sql, arguments, parameters);
    if (!statement) {
        logStatementFailure(statement.error(), failureText);
        return std::nullopt;
    }
    std::vector<fnd::Value::Dictionary> rows;
    while (true) {
        fnd::Result<bool> row = (*statement)->nextHasRow();
        if (!row) {
            // The statement is reset on this way out too, since one left in the middle of its rows
            // keeps its read open.
            logStatementFailure(row.error(), failureText);
            (*statement)->reset();
            return std::nullopt;
        }
        if (!*row) {
            break;
        }
        // A row without a dictionary is still counted, as an empty one.
        rows.push_back((*statement)->resultDictionary().value_or(fnd::Value::Dictionary{}));
    }
    (*statement)->reset();
    return rows;
}

// Rows from which the mapping makes no object are skipped, so the result can be shorter than the
// input and positions need not match.
std::vector<fnd::ObjectPtr> recordsOfRows(const std::vector<fnd::Value::Dictionary>& rows,
                                          const OVMapping& mapping) {
    std::vector<fnd::ObjectPtr> records;
    records.reserve(rows.size());
    OVMappingDeserializer deserializer;
    for (const auto& row : rows) {
        if (auto record = deserializer.objectFromRepresentation(fnd::Value(row), mapping)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

bool runWithTexts(OVSQLiteConnection& connection, const std::string& sql,
                  std::initializer_list<std::string_view> texts,
                  const std::function<void(sqlite3_stmt*)>& onRow) {
    auto statement = connection.prepareSQL(sql);
    if (!statement) {
        logStatementFailure(statement.error(), nullptr);
        return false;
    }
    sqlite3_stmt* handle = (*statement)->pStmt();
    int rc = SQLITE_OK;
    // SQLite numbers parameters from 1, so the index is raised before each bind: the first text
    // goes to parameter 1.
    int index = 0;
    for (std::string_view text : texts) {
        // Bound in place: the texts outlive the steps, and the bindings are cleared below
        // before the statement goes back to the cache.
        // (An empty text still binds as text, never as NULL.)
        rc = sqlite3_bind_text(handle, ++index, text.data() != nullptr ? text.data() : "",
                               static_cast<int>(text.size()), SQLITE_STATIC);
        // A failed bind, such as one text more than the statement has parameters, skips the steps
        // and is logged below, because rc is then not SQLITE_DONE.
        if (rc != SQLITE_OK) {
            break;
        }
    }
    if (rc == SQLITE_OK) {
        // Ends with SQLITE_DONE or an error code. After an error, onRow may already have seen some
        // rows, so a false result does not mean it was never called.
        while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
            if (onRow) {
                onRow(handle);
            }
        }
    }
    const bool done = rc == SQLITE_DONE;
    if (!done) {
        // The message is read before the cleanup, because it describes the connection's latest
        // call.
        logStatementFailure(OVSQLiteConnection::errorWithCode(rc, sqlite3_errmsg(connection.pDb())),
                            nullptr);
    }
    sqlite3_clear_bindings(handle);
    (*statement)->reset();
    return done;
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    if (text == nullptr) {
        return std::nullopt;
    }
    // The length is asked for after the text, since sqlite3_column_text may convert the value and
    // the byte count then fits the converted form. Passing it also keeps zero bytes inside the
    // text.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, index)));
}

// For the name "merge" the texts are SAVEPOINT "merge", RELEASE "merge" and ROLLBACK TO "merge".
Savepoint::Savepoint(const char* name)
    : begin("SAVEPOINT " + quoted(name)),
      release("RELEASE " + quoted(name)),
      rollback("ROLLBACK TO " + quoted(name)) {}

// When the savepoint cannot be opened, the writes do not run at all.
bool inSavepoint(OVSQLiteConnection& connection, const Savepoint& savepoint,
                 const std::function<bool()>& writes) {
    // Cached statements: an operation that runs after every merge prepares nothing anew.
    if (!runWithTexts(connection, savepoint.begin, {})) {
        return false;
    }
    if (writes()) {
        return runWithTexts(connection, savepoint.release, {});
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open; without the RELEASE after it,
    // the savepoint would stay on the connection's stack.
    runWithTexts(connection, savepoint.rollback, {});
    runWithTexts(connection, savepoint.release, {});
    return false;
}

// Builds the three texts anew on each call; frequent callers can keep a Savepoint and use the
// other overload.
bool inSavepoint(OVSQLiteConnection& connection, const char* name,
                 const std::function<bool()>& writes) {
    return inSavepoint(connection, Savepoint(name), writes);
}

// A missing column and a value of another type, such as a number, both give none; an empty text is
// returned as text.
std::optional<std::string> textOfRow(const fnd::Value::Dictionary& row, const std::string& column) {
    auto found = row.find(column);
    if (found == row.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

}  // namespace orv::sync_store
