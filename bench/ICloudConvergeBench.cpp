// Two instances of the program converging on 10,000 journal entries over loopback: A and B on one
// iCloud account of orvane-cloud (its own process, HTTPS), both synchronised; A's profile then
// gains 10,000 payees with their journal entries while its switch is off (written into its
// database with plain SQLite, as a long offline session leaves them), and is switched on: its
// merge saves and resends them, its dispatcher uploads them, B hears of them and applies them.
// Timed from A's switch until B's profile holds every payee, both clocks turned a second at a
// time together (both programs work through the same second at once, as two devices do). The
// floor, in the same run: a plain copy of those rows over the same server: their INSERT
// statements as SQL text put as one object (a record's asset) by A's device, fetched by B's,
// and run in one transaction on a copy of B's database. "ratio" is the channel's time over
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
#include "bench/BenchTwoInstances.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::advanceTogether;
using orv::bench::copyDatabase;
using orv::bench::countOf;
using orv::bench::firstProfileDatabaseOf;
using orv::bench::payeesSql;
using orv::bench::runSqlInOneTransaction;
using orv::testing::AppInstance;
using orv::testing::CloudServer;

constexpr int kConvergeEntries = 10'000;
constexpr const char* kConvergeAccount = "converge-bench";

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

// Turns both clocks a second at a time, together, until `done` holds or `wallSeconds` passed.
bool stepBoth(AppInstance& a, AppInstance& b, const std::function<bool()>& done,
              double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        advanceTogether(a, b);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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
    if (received.size() != sql.size() || !runSqlInOneTransaction(database, received)) {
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
        const std::string sql = payeesSql(kConvergeEntries, static_cast<double>(::time(nullptr)) + 86'400);
        if (!runSqlInOneTransaction(firstProfileDatabaseOf(a), sql)) {
            state.SkipWithError("the payees could not be written");
            break;
        }
        const int64_t before =
            countOf(firstProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee");
        const fs::path floorDatabase = folder.path() / "floor.sql";
        if (!copyDatabase(firstProfileDatabaseOf(b), floorDatabase)) {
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
                return countOf(firstProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee") >=
                       before + kConvergeEntries;
            },
            3600);
        const double seconds = orv::bench::secondsFrom(start);
        received = countOf(firstProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee") - before;
        a.quit();
        b.quit();
        if (!converged) {
            state.SkipWithError("B did not get every payee");
            break;
        }
        channelSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    orv::bench::reportConvergence(state, received, channelSeconds, floorSeconds);
}
BENCHMARK(BM_ICloudConverge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(icloud_converge_bench) {
    // The floor's container posts to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
