#include "app/domain/sync/cloud/store/SyncStoreStatements.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVMappingDeserializer.h"
#include "app/core/foundation/text/OVStringUtils.h"

namespace orv::sync_store {

std::string quoted(const std::string& name) {
    return OVStringUtils::quotedIdentifier(name);
}

namespace {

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
            logStatementFailure(row.error(), failureText);
            (*statement)->reset();
            return std::nullopt;
        }
        if (!*row) {
            break;
        }
        rows.push_back((*statement)->resultDictionary().value_or(fnd::Value::Dictionary{}));
    }
    (*statement)->reset();
    return rows;
}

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

bool inSavepoint(OVSQLiteConnection& connection, const char* name,
                 const std::function<bool()>& writes) {
    // Cached statements: an operation that runs after every merge prepares nothing anew.
    const std::string savepoint = quoted(name);
    const fnd::Value::Array none;
    if (!runLogged(connection, "SAVEPOINT " + savepoint, none)) {
        return false;
    }
    if (writes()) {
        return runLogged(connection, "RELEASE " + savepoint, none);
    }
    runLogged(connection, "ROLLBACK TO " + savepoint, none);
    runLogged(connection, "RELEASE " + savepoint, none);
    return false;
}

std::optional<std::string> textOfRow(const fnd::Value::Dictionary& row, const std::string& column) {
    auto found = row.find(column);
    if (found == row.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

}  // namespace orv::sync_store
