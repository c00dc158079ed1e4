#pragma once

// Test support: one answer of a running cloud server's store, read beside it.

#include <sqlite3.h>

#include <string>

#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

// The first column of the first row the query answers on the server's SQLite store, "" when
// none.
inline std::string cloudStoreAnswer(const fnd::testing::CloudServerProcess& server,
                                    const std::string& sql) {
    sqlite3* db = nullptr;
    std::string answer;
    const std::string path = server.dataFolder() + "/data/store.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

}  // namespace orv::testing
