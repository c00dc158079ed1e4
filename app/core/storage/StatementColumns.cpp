/*
 * Finds where named result columns stand in a prepared SQLite statement and remembers the answer
 * per name list. A ColumnNames takes a process-wide identity when built; ColumnPositions::of uses
 * it as the key and compares SQLite's re-prepare count to tell whether kept positions still hold.
 * When they don't, it scans the result columns again and overwrites the same entry. The
 * single-name lookup keeps nothing and scans on each call.
 */
#include "app/core/storage/StatementColumns.h"

#include <atomic>
#include <string_view>
#include <utility>

#include <sqlite3.h>

namespace orv {
namespace statement_columns {

uint64_t nextIdentity() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// SQL names, letter case aside.
bool sameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because the bounded comparison would accept a mere prefix: id
    // against idx over two characters.
    return a.size() == b.size() &&
           sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

}  // namespace statement_columns

ColumnNames::ColumnNames(std::vector<std::string> names)
    : names_(std::move(names)), identity_(statement_columns::nextIdentity()) {}

const std::vector<int>& ColumnPositions::of(sqlite3_stmt* handle, const ColumnNames& names) {
    // The last argument 0 reads the counter without resetting it; a reset would make later
    // comparisons meaningless.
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
        // Adding an entry can move the others, so a reference returned earlier for another list
        // may dangle afterwards.
        entry = &found_.emplace_back(Found{names.identity(), prepared, {}});
    }
    entry->prepared = prepared;
    entry->positions.assign(names.names().size(), -1);
    // Each result column's name is asked for once (SQLite takes its lock for each).
    const int count = sqlite3_column_count(handle);
    for (int column = 0; column < count; ++column) {
        const char* found = sqlite3_column_name(handle, column);
        if (!found) {
            continue;
        }
        const std::string_view name(found);
        for (size_t i = 0; i < names.names().size(); ++i) {
            // Only an unset position is filled, so the leftmost of several equally named columns
            // wins.
            if (entry->positions[i] < 0 && statement_columns::sameName(names.names()[i], name)) {
                entry->positions[i] = column;
            }
        }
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
        if (found && statement_columns::sameName(found, name)) {
            return column;
        }
    }
    return -1;
}

}  // namespace orv
