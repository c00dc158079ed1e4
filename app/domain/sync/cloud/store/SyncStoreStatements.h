#pragma once

// Statement helpers of the sync local store's operations: every failure is logged at error
// level with the error's text, and the caller gets false or none.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVMapping.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/Value.h"

namespace orv::sync_store {

// The name between double quotes.
std::string quoted(const std::string& name);

// A one-off statement (schema changes).
bool executeLogged(OVSQLiteConnection& connection, const std::string& sql);
// One step of a cached statement with positional or named inputs.
bool runLogged(OVSQLiteConnection& connection, const std::string& sql,
               const fnd::Value::Array& arguments);
bool runLogged(OVSQLiteConnection& connection, const std::string& sql,
               const fnd::Value::Dictionary& parameters);

// Every row (NULL columns left out), or none when the statement failed.
std::optional<std::vector<fnd::Value::Dictionary>> rowsOf(
    OVSQLiteConnection& connection, const std::string& sql,
    const std::optional<fnd::Value::Array>& arguments = std::nullopt,
    const std::optional<fnd::Value::Dictionary>& parameters = std::nullopt,
    const char* failureText = nullptr);

// The records of the rows, by the mapping.
std::vector<fnd::ObjectPtr> recordsOfRows(const std::vector<fnd::Value::Dictionary>& rows,
                                          const OVMapping& mapping);
template <typename T>
std::vector<std::shared_ptr<T>> recordsOfRows(const std::vector<fnd::Value::Dictionary>& rows) {
    std::vector<std::shared_ptr<T>> records;
    for (const auto& object : recordsOfRows(rows, *T::classSQLiteMapping())) {
        if (auto record = std::dynamic_pointer_cast<T>(object)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Runs the writes inside a savepoint (nestable, also inside a caller's transaction): kept when
// they answer true, undone when they answer false. Whether they were kept.
bool inSavepoint(OVSQLiteConnection& connection, const char* name,
                 const std::function<bool()>& writes);

// The text of a column of a row, when it is text.
std::optional<std::string> textOfRow(const fnd::Value::Dictionary& row, const std::string& column);

}  // namespace orv::sync_store
