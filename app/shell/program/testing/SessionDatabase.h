#pragma once

// The session tests' plain SQL on the databases the program wrote (read back independently of
// the program's own storage).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::testing {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a query, each column as text ("NULL" for a null); a failure is the test's.
inline Rows query(const std::filesystem::path& database, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database;
        sqlite3_close(db);
        return rows;
    }
    char* message = nullptr;
    const int result = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int count, char** values, char**) {
            auto& all = *static_cast<Rows*>(out);
            all.emplace_back();
            for (int i = 0; i < count; ++i) {
                all.back().push_back(values[i] ? values[i] : "NULL");
            }
            return 0;
        },
        &rows, &message);
    EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return rows;
}

inline void execute(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

}  // namespace orv::testing
