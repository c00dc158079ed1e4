#pragma once

// Plain SQLite reads the benchmarks check their results with.

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::bench {

// The first `count` expense subcategories by key: the categories the budget benchmarks plan.
inline std::vector<std::string> firstExpenseSubcategoryKeys(sqlite3* db, int count) {
    std::vector<std::string> keys;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT primaryKey FROM category WHERE flowType = 2 AND "
                       "parentPrimaryKey <> '' ORDER BY primaryKey LIMIT ?",
                       -1, &select, nullptr);
    sqlite3_bind_int(select, 1, count);
    while (sqlite3_step(select) == SQLITE_ROW) {
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    }
    sqlite3_finalize(select);
    return keys;
}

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

// Reads every column of the statement's current row, so a plain query pays for what a reader
// of the same rows decodes.
inline void readEveryColumn(sqlite3_stmt* query) {
    const int columns = sqlite3_column_count(query);
    for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(query, column)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(query, column));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(query, column));
                break;
            default:
                benchmark::DoNotOptimize(sqlite3_column_text(query, column));
                break;
        }
    }
}

// The category carrying the most live split lines dated from `from` to `to`; empty when the
// file cannot be read.
inline std::string busiestCategory(const std::filesystem::path& database, double from,
                                   double to) {
    sqlite3* db = nullptr;
    std::string key;
    if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT st.categoryPrimaryKey FROM splitTransaction st JOIN "
                           "transactions t ON t.primaryKey = st.transactionsPrimaryKey WHERE "
                           "t.isDeleted = 0 AND t.date BETWEEN ? AND ? AND "
                           "st.categoryPrimaryKey <> '' GROUP BY st.categoryPrimaryKey "
                           "ORDER BY COUNT(*) DESC LIMIT 1",
                           -1, &query, nullptr);
        sqlite3_bind_double(query, 1, from);
        sqlite3_bind_double(query, 2, to);
        if (query && sqlite3_step(query) == SQLITE_ROW) {
            key = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return key;
}

}  // namespace orv::bench
