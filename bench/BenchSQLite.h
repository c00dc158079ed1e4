#pragma once

// Plain SQLite reads the benchmarks check their results with.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace orv::bench {

// The first column of the first row of `sql` as an integer; -1 when it has no row or fails.
inline int64_t scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

}  // namespace orv::bench
