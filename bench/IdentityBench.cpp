// orvane-cloud's user-pool sign-in in process, on each store back end (SQLite; PostgreSQL when
// ORVANE_TEST_POSTGRES_URI names a cluster): one full sign-in (InitiateAuth USER_SRP_AUTH,
// RespondToAuthChallenge PASSWORD_VERIFIER, GetId and GetCredentialsForIdentity with the id
// token) over kept-alive HTTPS, against four round trips to GET /control/v1/health plus the six
// bare 3072-bit modular exponentiations an exchange makes (three a side), in the same run:
// "ratio" is the first's time over the second's (the goal is 3 or less). Then 200 sign-ins at
// once, one thread each: "p99_ms" is the 99th percentile of their times.

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchTestLogin.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolService.h"
#include "server/identity/UserPoolSrp.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqlStore.h"

namespace {

// Runs a cloud server inside the benchmark process on a fresh data folder, fills its user pool,
// and times complete sign-ins against a floor of bare requests and exponentiations. Both
// registered benchmarks go through identityBench, which differs only in the back end name it is
// given. The trial, timed and concurrent sign-ins share identitySignIn, which sends its four
// requests through identityCall, each needing values from earlier replies. The server must be
// started and the users created before the first sign-in, and it is stopped before its folder is
// deleted.
constexpr const char* kIdentityBenchPool = "local-1:00000000-0000-4000-8000-0000000000bf";
constexpr const char* kIdentityBenchUserPool = "local-1_b1e2c3d4f5";
// This is the part of kIdentityBenchUserPool after the underscore, and the two must change
// together. It goes into both the password key and the claim signature, so a different name here
// gives a signature that does not match.
constexpr const char* kIdentityBenchPoolName = "b1e2c3d4f5";
constexpr const char* kIdentityBenchClient = "benchclient000000000000000";
constexpr int kIdentitySignIns = 50;
// Also the number of users created, so that in the concurrent part each thread signs in as a user
// of its own.
constexpr int kConcurrentSignIns = 200;

using orv::bench::BenchHttpsConnection;
using nlohmann::json;

double identitySecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// All operations post to the same path, and the X-Amz-Target header picks the one to run. Parsing
// is told not to throw: a malformed reply becomes a discarded value, for which contains() is
// false, so the callers' key checks cover it as well as an error reply.
json identityCall(BenchHttpsConnection& connection, const std::string& url, const std::string& target,
                  const json& body) {
    connection.setHeaders({"Content-Type: application/x-amz-json-1.1", "X-Amz-Target: " + target});
    std::string text = body.dump();
    connection.perform(url + "/", &text);
    return json::parse(connection.reply(), nullptr, false);
}

// One sign-in as a client makes it; answers whether it reached credentials.
bool identitySignIn(BenchHttpsConnection& connection, const std::string& url, const std::string& user,
                    const std::string& provider) {
    // A new 32-byte secret exponent, 64 hex digits, for each sign-in; its public value is sent as
    // SRP_A and used again below for the shared secret and the scrambler.
    const std::string a = orvc::hexLower(orvc::randomBytes(32));
    const std::string aPublic = orvc::srp::clientPublicHex(a);
    const json first = identityCall(connection, url, "AWSCognitoIdentityProviderService.InitiateAuth",
                                    {{"AuthFlow", "USER_SRP_AUTH"},
                                     {"ClientId", kIdentityBenchClient},
                                     {"AuthParameters", {{"USERNAME", user}, {"SRP_A", aPublic}}}});
    if (!first.contains("ChallengeParameters")) return false;
    const json& c = first["ChallengeParameters"];
    // The password must be the one identityBench gives to createUser; the salt and user id come
    // from the challenge.
    const std::string x = orvc::srp::privateKeyHex(c["SALT"], kIdentityBenchPoolName, c["USER_ID_FOR_SRP"],
                                                   "password-1");
    const auto secret = orvc::srp::clientSecretHex(c["SRP_B"], a, aPublic, x);
    if (!secret) return false;
    const std::string key = orvc::srp::sessionKey(*secret, orvc::srp::scrambleHex(aPublic, c["SRP_B"]));
    // Taken once, because the signature covers this exact text and the TIMESTAMP field must repeat
    // it.
    const std::string timestamp = orvc::srp::claimTimestamp(std::time(nullptr));
    // The signature is made over the decoded bytes, while the response returns the block in the
    // base64 form it came in.
    const std::string block = *orvc::base64Decode(c["SECRET_BLOCK"].get<std::string>());
    const json second = identityCall(
        connection, url, "AWSCognitoIdentityProviderService.RespondToAuthChallenge",
        {{"ChallengeName", "PASSWORD_VERIFIER"},
         {"ClientId", kIdentityBenchClient},
         {"ChallengeResponses",
          {{"USERNAME", c["USERNAME"]},
           {"PASSWORD_CLAIM_SECRET_BLOCK", c["SECRET_BLOCK"]},
           {"PASSWORD_CLAIM_SIGNATURE",
            orvc::srp::claimSignature(key, kIdentityBenchPoolName, c["USER_ID_FOR_SRP"], block, timestamp)},
           {"TIMESTAMP", timestamp}}}});
    if (!second.contains("AuthenticationResult")) return false;
    const json logins = {{provider, second["AuthenticationResult"]["IdToken"]}};
    const json id = identityCall(connection, url, "AWSCognitoIdentityService.GetId",
                                 {{"IdentityPoolId", kIdentityBenchPool}, {"Logins", logins}});
    if (!id.contains("IdentityId")) return false;
    const json credentials =
        identityCall(connection, url, "AWSCognitoIdentityService.GetCredentialsForIdentity",
                     {{"IdentityId", id["IdentityId"]}, {"Logins", logins}});
    return credentials.contains("Credentials");
}

void identityBench(benchmark::State& state, const std::string& backend) {
    const orv::bench::BenchStoreUri storeUri(backend);
    if (!storeUri.available()) {
        state.SkipWithError("ORVANE_TEST_POSTGRES_URI is not set");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-identity-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        // The inner block ends the lives of the server, store and services before the folder under
        // them is removed.
        orvc::ServerOptions options;
        options.dataDir = folder;
        options.workers = 32;
        // Declared ahead of the store and the services, so it is destroyed after them; both
        // services are built with its clock.
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open(storeUri.uri(), folder);
        orvc::IdentityPoolSettings settings;
        settings.poolId = kIdentityBenchPool;
        orvc::IdentityService identity(*store, server.clock(), settings, folder);
        identity.registerWith(server);
        orvc::UserPoolService pool(*store, server.clock(),
                                   {kIdentityBenchUserPool, "local-1", kIdentityBenchClient}, {}, folder);
        pool.registerWith(server, &identity);
        server.start();
        const std::string url = server.url();
        const std::string ca = server.caFile().string();
        // Keeps the first 64 characters, so that anything after them in the file, such as a line
        // end, stays out of the Authorization header.
        const std::string token = orvc::readWholeFile(server.controlTokenFile()).value().substr(0, 64);
        for (int i = 0; i < kConcurrentSignIns; ++i) {
            std::optional<orvc::HttpResponse> error;
            orvc::ControlUser user;
            user.email = "bench" + std::to_string(i) + "@example.com";
            user.password = "password-1";
            pool.createUser(user, error);
        }
        BenchHttpsConnection connection(ca);
        BenchHttpsConnection health(ca);
        health.setHeaders({"Authorization: Bearer " + token});
        const std::string provider = pool.providerName();
        // An untimed trial. The timed loop ignores what identitySignIn returns, so without this
        // check a sign-in that gives up early would be measured as a fast one.
        if (!identitySignIn(connection, url, "bench0@example.com", provider)) {
            state.SkipWithError("the sign-in did not reach credentials");
        } else {
            double signInSeconds = 0;
            double floorSeconds = 0;
            for (auto _ : state) {
                double elapsed = 0;
                // Sign-in and floor take turns, so a change in machine load during the run falls
                // on both. With i % 10, the 50 sign-ins use ten users five times each.
                for (int i = 0; i < kIdentitySignIns; ++i) {
                    auto start = std::chrono::steady_clock::now();
                    identitySignIn(connection, url, "bench" + std::to_string(i % 10) + "@example.com", provider);
                    elapsed += identitySecondsSince(start);
                    start = std::chrono::steady_clock::now();
                    for (int r = 0; r < 4; ++r) health.perform(url + "/control/v1/health");
                    for (int e = 0; e < 6; ++e) {
                        benchmark::DoNotOptimize(orvc::srp::clientPublicHex(orvc::hexLower(orvc::randomBytes(32))));
                    }
                    floorSeconds += identitySecondsSince(start);
                }
                signInSeconds += elapsed;
                // Reports the sign-in time alone, leaving out the floor work. It is the sum of 50
                // sign-ins; signin_ms below is the time of one, so 2 s in all gives 40 ms.
                state.SetIterationTime(elapsed);
            }
            const double runs = static_cast<double>(kIdentitySignIns) * static_cast<double>(state.iterations());
            state.counters["signin_ms"] = signInSeconds * 1e3 / runs;
            state.counters["floor_ms"] = floorSeconds * 1e3 / runs;
            state.counters["ratio"] = floorSeconds > 0 ? signInSeconds / floorSeconds : 0;

            // Two hundred sign-ins at once, each on a connection of its own.
            std::vector<double> times(kConcurrentSignIns, 0);
            std::atomic<int> failed{0};
            // Holds the threads until all have been started, so that their sign-ins begin together
            // and not in the order of creation.
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < kConcurrentSignIns; ++i) {
                threads.emplace_back([&, i] {
                    // Built before the wait, so constructing it is not part of the measured time.
                    BenchHttpsConnection own(ca);
                    while (!go) std::this_thread::yield();
                    const auto start = std::chrono::steady_clock::now();
                    // A failed sign-in still leaves its time in the list, so p99_ms has to be read
                    // together with concurrent_failed.
                    if (!identitySignIn(own, url, "bench" + std::to_string(i) + "@example.com", provider)) ++failed;
                    // The vector already has its full size and each thread writes only its own
                    // element, so no lock is needed; the joins make the values visible to the
                    // sort.
                    times[static_cast<size_t>(i)] = identitySecondsSince(start);
                });
            }
            go = true;
            for (auto& t : threads) t.join();
            std::sort(times.begin(), times.end());
            // Index 200 * 99 / 100 = 198 counted from zero: the 199th smallest time, with one
            // above it.
            state.counters["p99_ms"] = times[static_cast<size_t>(kConcurrentSignIns * 99 / 100)] * 1e3;
            state.counters["concurrent_failed"] = failed.load();
        }
        server.stop();
        server.wait();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_IdentitySignInSqlite(benchmark::State& state) { identityBench(state, "sqlite"); }
void BM_IdentitySignInPostgres(benchmark::State& state) { identityBench(state, "postgresql"); }
// Manual time is needed because the loop body also runs the floor work. One iteration is enough,
// as it already holds 50 sign-ins.
BENCHMARK(BM_IdentitySignInSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdentitySignInPostgres)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The global set-up of curl runs once, before any benchmark starts threads, and the clean-up after
// they have been joined.
ORVANE_BENCH_MAIN(identity_bench) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
