#pragma once

// What the benchmarks of two program instances share: the rows of the first profile's
// database read and written with plain SQLite beside the running programs, the payees whose
// convergence they time, and the counters they report.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceUser.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/UUID.h"

namespace orv::bench {

constexpr const char* kTwoInstancesFirstProfile = "00000000-0000-0000-0000-000000000001";

inline std::filesystem::path firstProfileDatabaseOf(const orv::testing::AppInstance& instance) {
    return instance.dataFolder() / "Documents" / ("." + std::string(kTwoInstancesFirstProfile)) /
           "database.sql";
}

// The first column of the first row a query answers (read-only, a short wait for the running
// program's lock); -1 when it cannot be read.
inline int64_t countOf(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Turns the virtual clocks of both instances `seconds` together, as two devices' clocks run at
// once: the command goes to both before either answer is read, so that the work each one's
// second brings (settled before it answers) runs side by side with the other's. True when both
// answered "ok".
inline bool advanceTogether(orv::testing::AppInstance& a, orv::testing::AppInstance& b,
                            double seconds = 1) {
    char command[48];
    std::snprintf(command, sizeof command, "advance %g", seconds);
    const bool postedA = a.post(command);
    const bool postedB = b.post(command);
    const bool answeredA = postedA && a.answerTo(command).answer == "ok";
    const bool answeredB = postedB && b.answerTo(command).answer == "ok";
    return answeredA && answeredB;
}

// Runs the SQL text in one transaction.
inline bool runSqlInOneTransaction(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, ("BEGIN;\n" + sql + "COMMIT;").c_str(), nullptr, nullptr,
                             nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The floor of the cloud benchmarks: the SQL text put as one object with `login`'s credentials
// and fetched again, then run in one transaction on `database`. Answers the seconds, 0 on
// failure (with `failure` saying which step).
inline double plainCopyThroughObjectStore(const orv::testing::CloudServer& server,
                                          const std::string& login, const std::string& sql,
                                          const std::filesystem::path& folder,
                                          const std::filesystem::path& database,
                                          std::string& failure) {
    orv::testing::CloudServiceUser user(server, folder);
    if (!user.signIn(login)) {
        failure = "no credentials for " + login;
        return 0;
    }
    const auto start = BenchClock::now();
    const std::filesystem::path text = folder / "rows.sql";
    std::ofstream(text, std::ios::binary) << sql;
    const std::string name = "bench-rows-" + fnd::makeUUIDString();
    if (!user.putObject(name, text)) {
        failure = "the put failed";
        return 0;
    }
    const std::filesystem::path fetched = folder / "fetched.sql";
    if (!user.getObject(name, fetched)) {
        failure = "the get failed";
        return 0;
    }
    std::ifstream in(fetched, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), {});
    if (received.size() != sql.size() || !runSqlInOneTransaction(database, received)) {
        failure = "the rows did not go in (" + std::to_string(received.size()) + " bytes)";
        return 0;
    }
    return secondsFrom(start);
}

// A copy of a database another process may be writing, through SQLite's online backup.
inline bool copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) {
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    bool done = false;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open(to.c_str(), &copy) == SQLITE_OK) {
        sqlite3_busy_timeout(source, 5000);
        if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main")) {
            done = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            sqlite3_backup_finish(backup);
        }
    }
    sqlite3_close(copy);
    sqlite3_close(source);
    return done;
}

// `count` payees and their journal entries as SQL text, dated from `date` on (50 a second).
inline std::string payeesSql(int count, double date) {
    std::string sql;
    for (int i = 0; i < count; ++i) {
        const std::string key = fnd::makeUUIDString();
        sql += "INSERT INTO payee (primaryKey, name, isDeleted) VALUES ('" + key + "', 'Payee " +
               std::to_string(i) + "', 0);\n";
        sql +=
            "INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, sourceID) "
            "VALUES ('" +
            key + "', 'payee', 1, " + std::to_string(date + i % 50) + ", 1, 'APP');\n";
    }
    return sql;
}

// The counters of a convergence against its floor: the entries received, both times per
// iteration and their "ratio".
inline void reportConvergence(benchmark::State& state, int64_t received, double channelSeconds,
                              double floorSeconds) {
    if (state.iterations() == 0 || channelSeconds <= 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(received);
    state.counters["channel_s"] = channelSeconds / iterations;
    state.counters["copy_s"] = floorSeconds / iterations;
    state.counters["ratio"] = floorSeconds > 0 ? channelSeconds / floorSeconds : 0;
}

}  // namespace orv::bench
