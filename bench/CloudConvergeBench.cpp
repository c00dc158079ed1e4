// Two instances of the program converging on 10,000 journal entries over loopback through the
// cloud service: A and B, two devices of one user of orvane-cloud (its own process, HTTPS),
// signed in with a test login, the switch on, both synchronised; A's profile then gains 10,000
// payees with their journal entries while it is not running (written into its database with
// plain SQLite, as a long offline session leaves them), and A starts again: its engine pushes
// them page by page, B pulls and applies them. Timed from A's start until B's profile holds
// every payee, both clocks turned a second at a time. The floor, in the same run: a plain copy
// of those rows over the same server: their INSERT statements as SQL text put as one object in
// the object store with the user's credentials, fetched again the same way, and run in one
// transaction on a copy of B's database. "ratio" is the channel's time over the floor's (the
// goal is 5 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceUser.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::testing::AppInstance;
using orv::testing::CloudServer;

constexpr int kCloudConvergeEntries = 10'000;
constexpr const char* kCloudConvergeLogin = "converge-bench";
constexpr const char* kCloudConvergeProfile = "00000000-0000-0000-0000-000000000001";

fs::path cloudProfileDatabaseOf(const AppInstance& instance) {
    return instance.dataFolder() / "Documents" / ("." + std::string(kCloudConvergeProfile)) /
           "database.sql";
}

int64_t cloudCountOf(const fs::path& database, const std::string& sql) {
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

bool cloudRunSql(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, ("BEGIN;\n" + sql + "COMMIT;").c_str(), nullptr, nullptr,
                             nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

bool cloudCopyDatabase(const fs::path& from, const fs::path& to) {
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

// The payees and their journal entries, as SQL text, dated from `date` on.
std::string cloudSeedSql(double date) {
    std::string sql;
    for (int i = 0; i < kCloudConvergeEntries; ++i) {
        const std::string key = fnd::makeUUIDString();
        sql += "INSERT INTO payee (primaryKey, name, isDeleted) VALUES ('" + key + "', 'Payee " +
               std::to_string(i) + "', 0);\n";
        sql += "INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, sourceID) "
               "VALUES ('" + key + "', 'payee', 1, " + std::to_string(date + i % 50) +
               ", 1, 'APP');\n";
    }
    return sql;
}

// The engine of the instance is on, has ended an iteration that succeeded and runs none.
bool cloudIdle(AppInstance& instance) {
    const auto reply = instance.send("cloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return false;
    }
    const auto status = nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
    return status.is_object() && status.value("active", false) && !status.value("running", true) &&
           status.value("status", 0) == 1;
}

// Turns both clocks a second at a time, asking both engines to sync, until `done` holds or
// `wallSeconds` passed.
bool cloudStepBoth(AppInstance& a, AppInstance& b, const std::function<bool()>& done,
                   double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        for (AppInstance* instance : {&a, &b}) {
            instance->send("advance 1");
            instance->send("cloud sync");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The floor: the SQL text put as one object and fetched again, then run in one transaction on
// `database`. Answers the seconds, 0 on failure.
double cloudPlainCopy(const CloudServer& server, const std::string& sql, const fs::path& folder,
                      const fs::path& database, std::string& failure) {
    // One user's credentials and customer key put the object and fetch it again.
    orv::testing::CloudServiceUser user(server, folder);
    if (!user.signIn(kCloudConvergeLogin)) {
        failure = "no credentials for the login";
        return 0;
    }
    const auto start = orv::bench::BenchClock::now();
    const fs::path text = folder / "rows.sql";
    std::ofstream(text, std::ios::binary) << sql;
    const std::string name = "bench-rows-" + fnd::makeUUIDString();
    if (!user.putObject(name, text)) {
        failure = "the put failed";
        return 0;
    }
    const fs::path fetched = folder / "fetched.sql";
    if (!user.getObject(name, fetched)) {
        failure = "the get failed";
        return 0;
    }
    std::ifstream in(fetched, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), {});
    if (received.size() != sql.size() || !cloudRunSql(database, received)) {
        failure = "the rows did not go in (" + std::to_string(received.size()) + " bytes)";
        return 0;
    }
    return orv::bench::secondsFrom(start);
}

void BM_CloudConverge(benchmark::State& state) {
    double channelSeconds = 0;
    double floorSeconds = 0;
    int64_t received = 0;
    for (auto _ : state) {
        fnd::testing::TemporaryFolder folder;
        CloudServer server(CloudServer::Store::SQLite);
        if (server.url().empty()) {
            state.SkipWithError(("the server did not start: " + server.startError()).c_str());
            break;
        }
        const auto config = server.writeClientConfig("cloud-service");
        if (!config) {
            state.SkipWithError("the server wrote no client configuration");
            break;
        }
        AppInstance a("A", folder.path() / "a", *config);
        AppInstance b("B", folder.path() / "b", *config);
        // B is a copy of A's first start: both hold the first profile with one ledger.
        if (!a.start() || a.send("txn add 1 first").answer.rfind("ok ", 0) != 0 || a.quit() != 0) {
            state.SkipWithError("the first start failed");
            break;
        }
        fs::copy(a.dataFolder(), b.dataFolder(), fs::copy_options::recursive);
        fs::remove_all(b.dataFolder() / "Library" / "Keychains");
        bool paired = a.start() && b.start();
        for (AppInstance* instance : {&a, &b}) {
            paired = paired &&
                     instance->send(std::string("cloud signin ") + kCloudConvergeLogin).answer == "ok" &&
                     instance->send("cloud on").answer == "ok";
        }
        if (!paired || !cloudStepBoth(a, b, [&] { return cloudIdle(a) && cloudIdle(b); }, 120)) {
            state.SkipWithError("the pair did not settle");
            break;
        }
        // A, not running, gains the payees; B's copy before them is the floor's.
        if (a.quit() != 0) {
            state.SkipWithError("A did not stop");
            break;
        }
        const std::string sql = cloudSeedSql(static_cast<double>(::time(nullptr)) + 86'400);
        if (!cloudRunSql(cloudProfileDatabaseOf(a), sql)) {
            state.SkipWithError("the payees could not be written");
            break;
        }
        const int64_t before = cloudCountOf(cloudProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee");
        const fs::path floorDatabase = folder.path() / "floor.sql";
        if (!cloudCopyDatabase(cloudProfileDatabaseOf(b), floorDatabase)) {
            state.SkipWithError("B's database could not be copied");
            break;
        }
        std::string failure;
        const double floor =
            cloudPlainCopy(server, sql, folder.path() / "floor", floorDatabase, failure);
        if (floor <= 0) {
            state.SkipWithError(("the plain copy failed: " + failure).c_str());
            break;
        }
        floorSeconds += floor;

        const auto start = orv::bench::BenchClock::now();
        if (!a.start()) {
            state.SkipWithError("A did not start again");
            break;
        }
        const bool converged = cloudStepBoth(
            a, b,
            [&] {
                return cloudCountOf(cloudProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee") >=
                       before + kCloudConvergeEntries;
            },
            3600);
        const double seconds = orv::bench::secondsFrom(start);
        received = cloudCountOf(cloudProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee") - before;
        a.quit();
        b.quit();
        if (!converged) {
            state.SkipWithError("B did not get every payee");
            break;
        }
        channelSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    if (state.iterations() == 0 || channelSeconds <= 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(received);
    state.counters["channel_s"] = channelSeconds / iterations;
    state.counters["copy_s"] = floorSeconds / iterations;
    state.counters["ratio"] = floorSeconds > 0 ? channelSeconds / floorSeconds : 0;
}
BENCHMARK(BM_CloudConverge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(cloud_converge_bench) { return orv::bench::runBenchmarks(argc, argv); }
