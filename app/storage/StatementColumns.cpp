/*
 * Finds result columns by name and remembers the positions per list of names. Each ColumnNames
 * takes a process-wide identity at construction, which serves as the cache key in place of
 * comparing the names.
 */
#include "app/storage/StatementColumns.h"

#include <atomic>
#include <utility>

#include <sqlite3.h>

namespace orv {
namespace statement_columns {

uint64_t nextIdentity() {
    // Counting starts at 1, so 0 is not given out.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace statement_columns

ColumnNames::ColumnNames(std::vector<std::string> names)
    : names_(std::move(names)), identity_(statement_columns::nextIdentity()) {}

const std::vector<int>& ColumnPositions::of(sqlite3_stmt* handle, const ColumnNames& names) {
    // SQLite prepares a statement again by itself after a schema change, which can move columns; a
    // changed count makes the positions stale. The last argument 0 leaves the counter unreset.
    const int prepared = sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_REPREPARE, 0);
    Found* entry = nullptr;
    for (Found& found : found_) {
        if (found.identity == names.identity()) {
            if (found.prepared == prepared) {
                return found.positions;
            }
            entry = &found;
            break;
        }
    }
    if (!entry) {
        entry = &found_.emplace_back(Found{names.identity(), prepared, {}});
    }
    entry->prepared = prepared;
    entry->positions.clear();
    entry->positions.reserve(names.names().size());
    for (const std::string& name : names.names()) {
        entry->positions.push_back(columnPositionByName(handle, name));
    }
    return entry->positions;
}

int columnPositionByName(sqlite3_stmt* handle, std::string_view name) {
    if (!handle) {
        return -1;
    }
    const int count = sqlite3_column_count(handle);
    for (int column = 0; column < count; ++column) {
        const char* found = sqlite3_column_name(handle, column);
        // Sizes are compared first because sqlite3_strnicmp() alone would accept a prefix: "sum"
        // would match "summary". ASCII case is ignored.
        if (found && std::string_view(found).size() == name.size() &&
            sqlite3_strnicmp(found, name.data(), static_cast<int>(name.size())) == 0) {
            return column;
        }
    }
    return -1;
}

}  // namespace orv
