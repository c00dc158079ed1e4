#pragma once

// Statement helpers of the sync local store's operations: every failure is logged at error
// level with the error's text, and the caller gets false or none.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/mapping/OVMapping.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/Value.h"

struct sqlite3_stmt;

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

// One run of a cached statement with text inputs bound in place (no copies, no values made),
// each row handed to `onRow` to read from the handle. For the statements that run once per
// received object; false, logged, when the statement failed.
bool runWithTexts(OVSQLiteConnection& connection, const std::string& sql,
                  std::initializer_list<std::string_view> texts,
                  const std::function<void(sqlite3_stmt*)>& onRow = nullptr);
// The text of a column of the current row; none for NULL.
std::optional<std::string> columnText(sqlite3_stmt* statement, int index);

// The statements of a named savepoint, made once.
struct Savepoint {
    explicit Savepoint(const char* name);
    std::string begin, release, rollback;
};

// Runs the writes inside a savepoint (nestable, also inside a caller's transaction): kept when
// they answer true, undone when they answer false. Whether they were kept.
bool inSavepoint(OVSQLiteConnection& connection, const Savepoint& savepoint,
                 const std::function<bool()>& writes);
bool inSavepoint(OVSQLiteConnection& connection, const char* name,
                 const std::function<bool()>& writes);

// The text of a column of a row, when it is text.
std::optional<std::string> textOfRow(const fnd::Value::Dictionary& row, const std::string& column);

}  // namespace orv::sync_store
