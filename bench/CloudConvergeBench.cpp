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
#include "bench/BenchTwoInstances.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::copyDatabase;
using orv::bench::countOf;
using orv::bench::firstProfileDatabaseOf;
using orv::bench::payeesSql;
using orv::bench::runSqlInOneTransaction;
using orv::testing::AppInstance;
using orv::testing::CloudServer;

constexpr int kCloudConvergeEntries = 10'000;
constexpr const char* kCloudConvergeLogin = "converge-bench";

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
        if (!server.makeUser(kCloudConvergeLogin)) {
            state.SkipWithError("the server made no user");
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
            paired =
                paired &&
                instance->send(std::string("cloud signin ") + kCloudConvergeLogin).answer == "ok" &&
                instance->send("cloud on").answer == "ok";
        }
        if (!paired || !cloudStepBoth(
                           a, b, [&] { return cloudIdle(a) && cloudIdle(b); }, 120)) {
            state.SkipWithError("the pair did not settle");
            break;
        }
        // A, not running, gains the payees; B's copy before them is the floor's.
        if (a.quit() != 0) {
            state.SkipWithError("A did not stop");
            break;
        }
        const std::string sql =
            payeesSql(kCloudConvergeEntries, static_cast<double>(::time(nullptr)) + 86'400);
        if (!runSqlInOneTransaction(firstProfileDatabaseOf(a), sql)) {
            state.SkipWithError("the payees could not be written");
            break;
        }
        const int64_t before = countOf(firstProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee");
        const fs::path floorDatabase = folder.path() / "floor.sql";
        if (!copyDatabase(firstProfileDatabaseOf(b), floorDatabase)) {
            state.SkipWithError("B's database could not be copied");
            break;
        }
        std::string failure;
        const double floor =
            orv::bench::plainCopyThroughObjectStore(server, kCloudConvergeLogin, sql,
                                                    folder.path() / "floor", floorDatabase, failure);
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
                return countOf(firstProfileDatabaseOf(b), "SELECT COUNT(*) FROM payee") >=
                       before + kCloudConvergeEntries;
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
BENCHMARK(BM_CloudConverge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(cloud_converge_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
