// The sync interface's pull under load, in process on each store back end: 100 users with 10
// devices each and a profile of 1,000 items apiece; 1,000 signed pulls (one a device) that find
// nothing new, and 1,000 that find 500 new items, against 1,000 signed GET /_test/whoami of the
// same devices, the three kinds taking turns in blocks of 250, 16 at a time (a kept-alive
// connection holds one of the server's 16 workers). "ratio" is the mean no-change pull over the
// mean whoami (the goal is 3 or less); p50 and p99 of both pulls are reported in milliseconds.
// The PostgreSQL case runs when ORVANE_TEST_POSTGRES_URI names a cluster (scripts/test-postgres).

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncService.h"

namespace {

using nlohmann::json;

// The test pool's id goes into the identity service's settings and into each GetId body below, so
// both sides must take it from here.
constexpr const char* kPullBenchPool = "local-1:00000000-0000-4000-8000-0000000000bf";
constexpr const char* kPullBenchBucket = "orvane-pull-bench";
constexpr int kPullUsers = 100;
constexpr int kDevicesPerUser = 10;
constexpr int kItemsPerProfile = 1000;
// One thread and one connection apiece. The server has 16 workers and a kept-alive connection
// holds one, so a larger number would leave requests waiting for a worker.
constexpr int kPullThreads = 16;
// Must divide kPullUsers * kDevicesPerUser: a block runs its full length from its first index, so
// with 1,000 devices the blocks start at 0, 250, 500 and 750, and an uneven size would index past
// the last device.
constexpr int kPullBlock = 250;

// A kept-alive connection whose requests carry their own header fields and credentials.
class PullConnection {
public:
    explicit PullConnection(const std::string& caFile) : connection_(caFile) {}

    // Takes the headers by value because the session token is appended for this one request; the
    // caller's list, often the shared kInterfaceHeaders, stays as it was. A null body or null
    // credentials means a request without them.
    long perform(const std::string& url, std::vector<std::string> headers,
                 const std::string* body = nullptr, const json* credentials = nullptr) {
        if (credentials != nullptr) {
            headers.push_back("x-amz-security-token: " +
                              (*credentials)["SessionToken"].get<std::string>());
            connection_.signWith((*credentials)["AccessKeyId"].get<std::string>() + ":" +
                                 (*credentials)["SecretKey"].get<std::string>());
        } else {
            // The same connection serves many users in turn, so the previous request's key pair
            // has to be replaced even when this request is unsigned.
            connection_.signWith("");
        }
        connection_.setHeaders(headers);
        return connection_.perform(url, body);
    }
    // Belongs to the latest perform on this connection, so the callers parse it before they send
    // the next request.
    const std::string& reply() const { return connection_.reply(); }

private:
    orv::bench::BenchHttpsConnection connection_;
};

// Sent with whoami as well as with the pulls, so that the two kinds compared differ in path and
// body but not in these fields.
const std::vector<std::string> kInterfaceHeaders = {
    "Content-Type: application/json", "X-App-Version: 2.4", "X-App-Platform: iOS"};

// Runs `work(index, connection)` for indexes 0..count-1 on one thread per connection (kept
// alive from one call to the next, so that no handshake falls into a timing); answers whether
// every call answered true.
bool onThreads(std::vector<std::unique_ptr<PullConnection>>& connections, int count,
               const std::function<bool(int, PullConnection&)>& work) {
    // The threads draw indexes from this shared counter, so a slow request holds up one thread and
    // not a fixed share of the work. Which connection gets which index is therefore not fixed, and
    // `work` must not depend on it.
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (auto& connection : connections) {
        // `held` copies the pointer because the loop variable ends with its turn while the thread
        // goes on. An exception leaving this function would end the process, so `work` has to
        // report failure by its return value.
        threads.emplace_back([&, held = connection.get()] {
            for (int i = next++; i < count; i = next++) {
                if (!work(i, *held)) {
                    // exchange gives back the old value, so the first failure alone is printed.
                    // The remaining indexes still run after it.
                    if (ok.exchange(false)) {
                        std::fprintf(stderr, "server_pull_bench: %d: %s\n", i,
                                     held->reply().substr(0, 300).c_str());
                    }
                }
            }
        });
    }
    // The threads refer to `next`, `ok`, `count` and `work` in this frame, so they must have ended
    // before it returns. Joining also makes what they wrote visible to the caller without a lock.
    for (auto& thread : threads) thread.join();
    return ok;
}

// Sorts its own copy, so the caller's samples keep their order. No samples give 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Picks a real sample without interpolating: with 1,000 values, 0.50 takes index 500 and 0.99
    // index 990. The min keeps a fraction of 1 on the last value.
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    return values[at];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) sum += value;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Sets up a server with its services in this process, fills it through its own HTTP interface,
// times the requests and takes everything down again. Both back ends run the same steps and differ
// only in the store's URI and the schema made for PostgreSQL.
void BM_ServerPullUnderLoad(benchmark::State& state, const std::string& backend) {
    std::string storeUri;
    std::string schema;
    std::string adminUri;
    if (backend == "postgresql") {
        const char* uri = std::getenv("ORVANE_TEST_POSTGRES_URI");
        // Unset and empty count alike. Returning here is fine because neither schema nor folder
        // has been made yet.
        if (uri == nullptr || *uri == '\0') {
            state.SkipWithError("ORVANE_TEST_POSTGRES_URI is not set (source scripts/test-postgres)");
            return;
        }
        adminUri = uri;
        // A random schema name keeps runs on the same cluster apart and lets the end of the run
        // drop everything with one statement.
        schema = "orvc_pull_bench_" + orvc::hexLower(orvc::randomBytes(6));
        orvc::PostgresStore admin(adminUri);
        admin.transaction([&](orvc::SqlTransaction& tx) { tx.execScript("CREATE SCHEMA " + schema); });
        // The store's connections get the new schema as their search path, so its unqualified
        // table names land there. %3D is the equals sign, encoded because it stands inside a URI
        // parameter's value; "?" or "&" depends on whether the given URI already has parameters.
        storeUri = adminUri + (adminUri.find('?') == std::string::npos ? "?" : "&") +
                   "options=-csearch_path%3D" + schema;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-pull-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open(storeUri, folder);
        orvc::IdentityPoolSettings identitySettings;
        identitySettings.poolId = kPullBenchPool;
        identitySettings.allowTestLogins = true;
        // The services are declared after the server and the store they use, and all are
        // registered before start, so that the first request finds its routes.
        orvc::IdentityService identity(*store, server.clock(), identitySettings, folder);
        identity.registerWith(server);
        orvc::ObjectService objects(*store, server.clock(), folder, {kPullBenchBucket});
        objects.registerWith(server);
        orvc::PushService push(*store, server.clock());
        push.registerWith(server);
        orvc::SyncSettings settings;
        // Eleven: the seeding device and the ten that pull all sign in for the same user.
        settings.devicesLimit = kDevicesPerUser + 1;
        orvc::SyncPeers peers;
        // Peers are passed as pointers, so `objects` and `push` are declared before `sync` and
        // outlive it.
        peers.objects = &objects;
        peers.bucket = kPullBenchBucket;
        peers.push = &push;
        peers.dataDir = folder;
        orvc::SyncService sync(*store, server.clock(), settings, peers);
        sync.registerWith(server);
        server.start();
        const std::string url = server.url();
        const std::string ca = server.caFile().string();
        std::vector<std::unique_ptr<PullConnection>> connections;
        for (int t = 0; t < kPullThreads; ++t) connections.push_back(std::make_unique<PullConnection>(ca));

        // The users' credentials, their devices (a seeding one and ten that pull), their
        // profiles and items, as clients make them.
        std::vector<json> credentials(kPullUsers);
        std::vector<std::string> userIds(kPullUsers);
        std::vector<std::int64_t> profileDates(kPullUsers);
        std::vector<std::int64_t> lastItemDates(kPullUsers);
        // One call takes one user through the whole setup, each step using the reply of an earlier
        // one: identity, credentials, sign-ins, push, then pulls up to the newest item. Any
        // failure answers false, and onThreads prints the reply that caused it.
        const bool made = onThreads(connections, kPullUsers, [&](int u, PullConnection& connection) {
            const json logins = {{"test.orvane-cloud", "bench-" + std::to_string(u)}};
            std::string body = json{{"IdentityPoolId", kPullBenchPool}, {"Logins", logins}}.dump();
            if (connection.perform(url + "/", {"Content-Type: application/x-amz-json-1.1",
                                               "X-Amz-Target: AWSCognitoIdentityService.GetId"},
                                   &body) != 200) {
                return false;
            }
            userIds[u] = json::parse(connection.reply())["IdentityId"];
            body = json{{"IdentityId", userIds[u]}, {"Logins", logins}}.dump();
            if (connection.perform(url + "/", {"Content-Type: application/x-amz-json-1.1",
                                               "X-Amz-Target: AWSCognitoIdentityService.GetCredentialsForIdentity"},
                                   &body) != 200) {
                return false;
            }
            credentials[u] = json::parse(connection.reply())["Credentials"];
            // Starts at -1 for the "seed" device, then d0 to d9.
            for (int d = -1; d < kDevicesPerUser; ++d) {
                const std::string deviceId = d < 0 ? "seed" : "d" + std::to_string(d);
                body = json{{"CognitoUserId", "bench-" + std::to_string(u)},
                            {"KestrixUserId", "kx"},
                            {"Device", {{"Id", deviceId}, {"Name", deviceId}, {"Type", "Linux"}}}}
                           .dump();
                // The interface reports its own errors in "Status", so HTTP 200 alone does not
                // prove a sign-in.
                if (connection.perform(url + "/api/sync/signin", kInterfaceHeaders, &body,
                                       &credentials[u]) != 200 ||
                    json::parse(connection.reply())["Status"] != 0) {
                    return false;
                }
            }
            const std::string profileId = "P-" + std::to_string(u);
            json items = json::array();
            for (int i = 0; i < kItemsPerProfile; ++i) {
                // Random ids keep the ObjectUIDs distinct within the profile.
                const std::string objectId = orvc::hexLower(orvc::randomBytes(16));
                items.push_back({{"ObjectUID", profileId + ".transactions." + objectId},
                                 {"ProfileId", profileId},
                                 {"DataType", "transactions"},
                                 {"ObjectId", objectId},
                                 {"Object", json{{"amount", i}, {"note", "bench item " + std::to_string(i)}}.dump()},
                                 {"EncryptedDataUID", json::object()},
                                 {"LocalModificationDate", 1700000000000 + i},
                                 {"LocalRestoreDate", 1700000000000},
                                 {"SyncAction", 1},
                                 {"Version", 1}});
            }
            // The extra braces make "Profiles" an array with one object here, whereas in the pull
            // bodies it is an object keyed by profile id. The push comes from "seed", a device
            // that does no pulling in this benchmark.
            body = json{{"Profiles", {{{"ProfileId", profileId},
                                       {"Profile", R"({"name":"Bench"})"},
                                       {"EncryptedBackupUID", json::object()},
                                       {"LocalModificationDate", 1700000000000},
                                       {"LocalRestoreDate", 1700000000000},
                                       {"SyncAction", 1},
                                       {"Version", 1}}}},
                        {"ProfileId", profileId},
                        {"Items", items},
                        {"UploadedFiles", json::object()},
                        {"Device", {{"Id", "seed"}}}}
                       .dump();
            if (connection.perform(url + "/api/sync/push", kInterfaceHeaders, &body,
                                   &credentials[u]) != 200) {
                return false;
            }
            const json pushed = json::parse(connection.reply());
            if (pushed["Status"] != 0) return false;
            // The date the server gave the profile. Sending it back in the timed pulls is what
            // lets them expect no profile in the reply.
            profileDates[u] = pushed["Response"]["PushedProfiles"][profileId]["ServerModificationDate"];
            // The newest item's date: what a device that has everything sends.
            std::int64_t since = 0;
            // Pages through the items: the first turn asks from 0, the next from the date of the
            // last item received, until nothing is queued. Taking back() relies on a page being in
            // date order.
            for (;;) {
                body = json{{"Profile", {{"ProfileId", profileId},
                                         {"LastReceivedObjectServerModificationDate", since}}},
                            {"Profiles", {{profileId, {{"ServerModificationDate", profileDates[u]}}}}},
                            {"Users", json::object()},
                            {"Device", {{"Id", "d0"}}}}
                           .dump();
                if (connection.perform(url + "/api/sync/pull", kInterfaceHeaders, &body,
                                       &credentials[u]) != 200) {
                    return false;
                }
                const json page = json::parse(connection.reply())["Response"];
                if (!page["Items"].empty()) since = page["Items"].back()["ServerModificationDate"];
                if (!page["ItemsQueued"].get<bool>()) break;
            }
            lastItemDates[u] = since;
            return true;
        });
        if (!made) {
            state.SkipWithError("setting up the users failed");
        } else {
            // The request of each device of each kind, made before the timing.
            const int devices = kPullUsers * kDevicesPerUser;
            // One body per device, indexed as user * 10 + device: index 437 is user 43, device d7.
            // Credentials are found from the same index, so the body and the signature belong to
            // the same user.
            std::vector<std::string> unchanged(devices);
            std::vector<std::string> halfNew(devices);
            for (int index = 0; index < devices; ++index) {
                const int u = index / kDevicesPerUser;
                const std::string profileId = "P-" + std::to_string(u);
                const auto bodyFor = [&](std::int64_t since) {
                    return json{{"Profile", {{"ProfileId", profileId},
                                             {"LastReceivedObjectServerModificationDate", since}}},
                                {"Profiles", {{profileId, {{"ServerModificationDate", profileDates[u]}}}}},
                                {"Users", {{userIds[u], {{"LocalModificationDate", 0}}}}},
                                {"Device", {{"Id", "d" + std::to_string(index % kDevicesPerUser)}}}}
                        .dump();
                };
                unchanged[index] = bodyFor(lastItemDates[u]);
                halfNew[index] = bodyFor(0);  // the first page: 500 items, more queued
            }
            std::vector<double> whoamiMs;
            std::vector<double> unchangedMs;
            std::vector<double> halfNewMs;
            std::mutex mutex;
            std::atomic<bool> wrong{false};
            // Runs one block of one kind, for devices from..from + 249, and adds a sample per
            // request to `into`. Null `bodies` means whoami, where the status alone is checked and
            // `expectedItems` plays no part.
            const auto run = [&](int from, const std::string& path,
                                 const std::vector<std::string>* bodies, std::vector<double>& into,
                                 size_t expectedItems) {
                onThreads(connections, kPullBlock, [&](int i, PullConnection& connection) {
                    const int index = from + i;
                    const auto start = std::chrono::steady_clock::now();
                    const long status = connection.perform(
                        url + path, kInterfaceHeaders, bodies ? &(*bodies)[index] : nullptr,
                        &credentials[index / kDevicesPerUser]);
                    // Taken before the reply is parsed and the lock is awaited, so neither counts
                    // towards the request's time.
                    const double ms = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count();
                    bool right = status == 200;
                    if (right && bodies != nullptr) {
                        // Parsing without exceptions turns malformed text into a discarded value,
                        // which is_object refuses; a throw would end the process from this thread.
                        const json reply = json::parse(connection.reply(), nullptr, false);
                        right = reply.is_object() && reply["Status"] == 0 &&
                                reply["Response"]["Items"].size() == expectedItems &&
                                reply["Response"]["Profiles"].empty();
                    }
                    if (!right && !wrong.exchange(true)) {
                        std::fprintf(stderr, "server_pull_bench: %s %ld: %s\n", path.c_str(), status,
                                     connection.reply().substr(0, 300).c_str());
                    }
                    std::lock_guard lock(mutex);
                    into.push_back(ms);
                    // True even for a wrong answer, which has been reported above and is kept in
                    // `wrong`; false would make onThreads print it again.
                    return true;
                });
            };
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                // Four rounds of three blocks. Taking turns spreads a change in the machine's load
                // over the three kinds, and leaves 1,000 samples of each.
                for (int from = 0; from < devices; from += kPullBlock) {
                    run(from, "/_test/whoami", nullptr, whoamiMs, 0);
                    run(from, "/api/sync/pull", &unchanged, unchangedMs, 0);
                    run(from, "/api/sync/pull", &halfNew, halfNewMs, 500);
                }
                // Manual timing needs this in every iteration. It is the wall time of all 3,000
                // requests with their checks; the counters below come from the single samples
                // instead.
                state.SetIterationTime(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            if (wrong) state.SkipWithError("a request was not answered as expected");
            state.counters["whoami_mean_ms"] = mean(whoamiMs);
            state.counters["nochange_mean_ms"] = mean(unchangedMs);
            state.counters["nochange_p50_ms"] = percentile(unchangedMs, 0.50);
            state.counters["nochange_p99_ms"] = percentile(unchangedMs, 0.99);
            state.counters["new500_p50_ms"] = percentile(halfNewMs, 0.50);
            state.counters["new500_p99_ms"] = percentile(halfNewMs, 0.99);
            // A mean of 6 ms against 2 ms gives 3. The guard avoids dividing by zero when there
            // are no samples.
            state.counters["ratio"] = mean(whoamiMs) > 0 ? mean(unchangedMs) / mean(whoamiMs) : 0;
        }
        // Must come before the block ends: the store and the services, declared after the server,
        // are destroyed before it, so no request may still be running then. Failed setups pass
        // through here too.
        server.stop();
        server.wait();
    }
    // Done after the block, when the store is gone. CASCADE takes along the tables made in the
    // schema.
    if (!schema.empty()) {
        orvc::PostgresStore admin(adminUri);
        admin.transaction(
            [&](orvc::SqlTransaction& tx) { tx.execScript("DROP SCHEMA " + schema + " CASCADE"); });
    }
    // With an error code remove_all does not throw, so a file left behind cannot spoil a finished
    // run.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
// BENCHMARK registers a function that takes just the state, so each back end has its own wrapper
// and its own name in the report.
void BM_ServerPullSQLite(benchmark::State& state) { BM_ServerPullUnderLoad(state, "sqlite"); }
void BM_ServerPullPostgreSQL(benchmark::State& state) {
    BM_ServerPullUnderLoad(state, "postgresql");
}
// One iteration already holds 1,000 samples of each kind, and fixing the count keeps the library
// from repeating the long setup to find one.
BENCHMARK(BM_ServerPullSQLite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ServerPullPostgreSQL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(server_pull_bench) {
    // Called while the process has a single thread, before any connection exists, as libcurl's
    // global setup is not thread-safe everywhere. The cleanup waits until the benchmarks have
    // destroyed their connections.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
