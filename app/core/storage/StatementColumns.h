#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace orv {

// The names of the result columns a reader looks a row's values up by. Each list has an
// identity of its own, under which a statement keeps the positions it found for it, so a list
// is made once (a record class's stored columns) and read with many statements.
class ColumnNames {
public:
    explicit ColumnNames(std::vector<std::string> names);

    const std::vector<std::string>& names() const { return names_; }
    uint64_t identity() const { return identity_; }

private:
    std::vector<std::string> names_;
    uint64_t identity_;
};

// Where the columns of each name list are among one statement's result columns: found by name
// (letter case aside, as SQL names go) the first time the statement is read with the list, and
// found again once SQLite has prepared the statement again (after a schema change, where
// `SELECT *` may answer other columns in another order). Used under the connection lock.
class ColumnPositions {
public:
    // One position per name, -1 for a name the statement does not answer.
    const std::vector<int>& of(sqlite3_stmt* handle, const ColumnNames& names);

private:
    struct Found {
        uint64_t identity;
        // How often SQLite had prepared the statement again when the positions were found.
        int prepared;
        std::vector<int> positions;
    };
    std::vector<Found> found_;
};

// The first of the handle's result columns named `name` (letter case aside), -1 when none.
int columnPositionByName(sqlite3_stmt* handle, std::string_view name);

}  // namespace orv
