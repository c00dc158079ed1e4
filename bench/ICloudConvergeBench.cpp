// Two instances of the program converging on 10,000 journal entries over loopback: A and B on one
// iCloud account of orvane-cloud (its own process, HTTPS), both synchronised; A's profile then
// gains 10,000 payees with their journal entries while its switch is off (written into its
// database with plain SQLite, as a long offline session leaves them), and is switched on: its
// merge saves and resends them, its dispatcher uploads them, B hears of them and applies them.
// Timed from A's switch until B's profile holds every payee, both clocks turned a second at a
// time. The floor, in the same run: a plain copy of those rows over the same server: their
// INSERT statements as SQL text put as one object (a record's asset) by A's device, fetched by
// B's, and run in one transaction on a copy of B's database. "ratio" is the channel's time over
// the floor's (the goal is 5 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::testing::AppInstance;
using orv::testing::CloudServer;

constexpr int kConvergeEntries = 10'000;
constexpr const char* kConvergeAccount = "converge-bench";
constexpr const char* kFirstProfile = "00000000-0000-0000-0000-000000000001";

fs::path profileDatabaseOf(const AppInstance& instance) {
    return instance.dataFolder() / "Documents" / ("." + std::string(kFirstProfile)) /
           "database.sql";
}

int64_t countOf(const fs::path& database, const std::string& sql) {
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

bool settledAndEmpty(AppInstance& instance) {
    const auto reply = instance.send("icloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return false;
    }
    const auto status = nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
    if (!status.is_object() || !status.value("active", false)) {
        return false;
    }
    for (const auto& [name, value] : status["states"].items()) {
        if (value.get<int>() != 4) {
            return false;
        }
    }
    for (const auto& [key, items] : status["queued"].items()) {
        if (items.get<int>() != 0) {
            return false;
        }
    }
    return true;
}

// Turns both clocks a second at a time until `done` holds or `wallSeconds` passed.
bool stepBoth(AppInstance& a, AppInstance& b, const std::function<bool()>& done,
              double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        a.send("advance 1");
        b.send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The payees and their journal entries, as SQL text.
std::string seedSql(double date) {
    std::string sql;
    for (int i = 0; i < kConvergeEntries; ++i) {
        const std::string key = fnd::makeUUIDString();
        sql += "INSERT INTO payee (primaryKey, name, isDeleted) VALUES ('" + key + "', 'Payee " +
               std::to_string(i) + "', 0);\n";
        sql += "INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, sourceID) "
               "VALUES ('" + key + "', 'payee', 1, " + std::to_string(date + i % 50) +
               ", 1, 'APP');\n";
    }
    return sql;
}

// A copy of a database another process may be writing, through SQLite's online backup.
bool copyDatabase(const fs::path& from, const fs::path& to) {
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

bool runSql(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, ("BEGIN;\n" + sql + "COMMIT;").c_str(), nullptr, nullptr,
                             nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// A container of the account on the server as the device of `config` reaches it.
std::shared_ptr<ck::Container> containerOf(const CloudServer& server, const fs::path& config,
                                           const fs::path& folder) {
    std::ifstream in(config);
    const auto parsed = nlohmann::json::parse(in, nullptr, false);
    const std::string token =
        parsed.is_object() ? parsed["ICLOUD_ACCOUNT"].value("WebAuthToken", "") : std::string();
    // Where a data folder keeps it: the container reads the data folder from its place.
    const fs::path accountFile = folder / "Library/Preferences/iCloudAccount.plist";
    ck::testing::writeAccountFile(accountFile, kConvergeAccount, token);
    ck::ContainerConfiguration configuration;
    configuration.containerIdentifier = server.clientConfig("ICLOUD_CONTAINER_IDENTIFIER");
    configuration.serverURL = server.clientConfig("CLOUD_SERVICES_URL");
    configuration.trustedCertificatesFile = server.caFile();
    configuration.apiToken = server.clientConfig("CLOUDKIT_API_TOKEN");
    configuration.accountFile = accountFile;
    configuration.assetCacheFolder = folder / "Library/Caches/CloudKit/Assets";
    configuration.accountCheckInterval = std::chrono::milliseconds(0);
    return ck::Container::make(configuration);
}

// The floor: the SQL text as one record's asset, saved by A's device and fetched by B's, then
// run in one transaction on `database`. Answers the seconds, 0 on failure.
double plainCopy(const CloudServer& server, const fs::path& configA, const fs::path& configB,
                 const std::string& sql, const fs::path& folder, const fs::path& database,
                 std::string& failure) {
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    auto sender = containerOf(server, configA, folder / "a");
    auto receiver = containerOf(server, configB, folder / "b");
    const auto start = orv::bench::BenchClock::now();
    const fs::path text = folder / "rows.sql";
    std::ofstream(text, std::ios::binary) << sql;
    auto record = std::make_shared<ck::Record>("BenchRows",
                                               ck::RecordID("BenchRows." + fnd::makeUUIDString()));
    record->setObject("rows", ck::Asset(text));
    auto save = orv::ModifyRecordsOperation::make({record});
    sender->privateCloudDatabase()->addOperation(save);
    fnd::testing::runMainUntil([&] { return save->isFinished(); }, 300);
    auto fetch = orv::FetchRecordsOperation::make({record->recordID()});
    receiver->privateCloudDatabase()->addOperation(fetch);
    fnd::testing::runMainUntil([&] { return fetch->isFinished(); }, 300);
    const auto fetched = fetch->fetchedRecordsByRecordID();
    const auto found = fetched.find(record->recordID());
    const ck::RecordValue* value =
        found != fetched.end() && found->second ? found->second->objectForKey("rows") : nullptr;
    const auto* asset = value ? std::get_if<ck::Asset>(value) : nullptr;
    if (auto error = save->modifyCompletionError()) {
        failure = "the save failed: " + error->localizedDescription();
        return 0;
    }
    if (!asset) {
        failure = "the fetch brought no asset" +
                  (fetch->fetchCompletionError()
                       ? ": " + fetch->fetchCompletionError()->localizedDescription()
                       : std::string());
        return 0;
    }
    std::ifstream in(asset->fileURL(), std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), {});
    if (received.size() != sql.size() || !runSql(database, received)) {
        failure = "the rows did not go in (" + std::to_string(received.size()) + " bytes)";
        return 0;
    }
    return orv::bench::secondsFrom(start);
}

void BM_ICloudConverge(benchmark::State& state) {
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
        const auto written = server.writeClientConfig(kConvergeAccount);
        const fs::path configA = folder.path() / "a.json";
        fs::copy_file(*written, configA);
        const fs::path configB = *server.writeClientConfig(kConvergeAccount);
        AppInstance a("A", folder.path() / "a", configA);
        AppInstance b("B", folder.path() / "b", configB);
        // B is a copy of A's first start: both hold the first profile with one ledger.
        if (!a.start() || a.send("txn add 1 first").answer.rfind("ok ", 0) != 0 || a.quit() != 0) {
            state.SkipWithError("the first start failed");
            break;
        }
        fs::copy(a.dataFolder(), b.dataFolder(), fs::copy_options::recursive);
        fs::remove_all(b.dataFolder() / "Library" / "Keychains");
        if (!a.start() || !b.start() || a.send("icloud on").answer != "ok" ||
            b.send("icloud on").answer != "ok" ||
            !stepBoth(a, b, [&] { return settledAndEmpty(a) && settledAndEmpty(b); }, 120)) {
            state.SkipWithError("the pair did not settle");
            break;
        }
        // A offline gains the payees; B's copy before them is the floor's.
        if (a.send("icloud off").answer != "ok" || a.quit() != 0) {
            state.SkipWithError("A did not stop");
            break;
        }
        const std::string sql = seedSql(static_cast<double>(::time(nullptr)) + 86'400);
        if (!runSql(profileDatabaseOf(a), sql)) {
            state.SkipWithError("the payees could not be written");
            break;
        }
        const int64_t before =
            countOf(profileDatabaseOf(b), "SELECT COUNT(*) FROM payee");
        const fs::path floorDatabase = folder.path() / "floor.sql";
        if (!copyDatabase(profileDatabaseOf(b), floorDatabase)) {
            state.SkipWithError("B's database could not be copied");
            break;
        }

        std::string failure;
        const double floor = plainCopy(server, configA, configB, sql, folder.path() / "floor",
                                       floorDatabase, failure);
        if (floor <= 0) {
            state.SkipWithError(("the plain copy failed: " + failure).c_str());
            break;
        }
        floorSeconds += floor;

        if (!a.start()) {
            state.SkipWithError("A did not start again");
            break;
        }
        const auto start = orv::bench::BenchClock::now();
        a.send("icloud on");
        const bool converged = stepBoth(
            a, b,
            [&] {
                return countOf(profileDatabaseOf(b), "SELECT COUNT(*) FROM payee") >=
                       before + kConvergeEntries;
            },
            3600);
        const double seconds = orv::bench::secondsFrom(start);
        received = countOf(profileDatabaseOf(b), "SELECT COUNT(*) FROM payee") - before;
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
BENCHMARK(BM_ICloudConverge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(icloud_converge_bench) {
    // The floor's container posts to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
