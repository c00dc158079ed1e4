// orvane-cloud's request path: 10,000 kept-alive requests to GET /_test/whoami, each signed by
// libcurl's SigV4 and checked by the server (credentials found in the store, secret unsealed,
// signature computed), against as many to GET /control/v1/health (no check but the bearer
// token) on the same server and connection kind, in the same run: "ratio" is the first's time
// over the second's (the goal is 1.5 or less).

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchTestLogin.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

constexpr int kServerRequests = 10000;
constexpr int kBlock = 250;  // requests of one kind in a row
constexpr const char* kBenchPool = "local-1:00000000-0000-4000-8000-0000000000be";

using orv::bench::BenchHttpsConnection;

void BM_SignedRequestVersusHealth(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-server-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open("", folder);
        orvc::IdentityPoolSettings settings;
        settings.poolId = kBenchPool;
        settings.allowTestLogins = true;
        orvc::IdentityService identity(*store, server.clock(), settings, folder);
        identity.registerWith(server);
        server.start();
        const std::string url = server.url();
        const std::string ca = server.caFile().string();
        const std::string token =
            orvc::readWholeFile(server.controlTokenFile()).value().substr(0, 64);

        // Credentials of a test login, as a client gets them.
        const auto credentials = orv::bench::testLoginCredentials(url, ca, kBenchPool, "bench");

        BenchHttpsConnection whoami(ca);
        const std::string user = credentials["AccessKeyId"].get<std::string>() + ":" +
                                 credentials["SecretKey"].get<std::string>();
        whoami.signWith(user);
        whoami.setHeaders({"x-amz-security-token: " + credentials["SessionToken"].get<std::string>()});
        BenchHttpsConnection health(ca);
        health.setHeaders({"Authorization: Bearer " + token});
        if (whoami.perform(url + "/_test/whoami") != 200 ||
            health.perform(url + "/control/v1/health") != 200) {
            state.SkipWithError("the server did not answer");
        } else {
            double signedSeconds = 0;
            double healthSeconds = 0;
            const std::string whoamiUrl = url + "/_test/whoami";
            const std::string healthUrl = url + "/control/v1/health";
            for (auto _ : state) {
                // The two kinds take turns in blocks, so that a change in the machine's load
                // during the run falls on both alike.
                double signedElapsed = 0;
                for (int block = 0; block < kServerRequests / kBlock; ++block) {
                    auto start = std::chrono::steady_clock::now();
                    for (int i = 0; i < kBlock; ++i) whoami.perform(whoamiUrl);
                    signedElapsed += std::chrono::duration<double>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
                    start = std::chrono::steady_clock::now();
                    for (int i = 0; i < kBlock; ++i) health.perform(healthUrl);
                    healthSeconds += std::chrono::duration<double>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
                }
                signedSeconds += signedElapsed;
                state.SetIterationTime(signedElapsed);
            }
            state.counters["signed_us"] = signedSeconds * 1e6 / kServerRequests / state.iterations();
            state.counters["health_us"] = healthSeconds * 1e6 / kServerRequests / state.iterations();
            state.counters["ratio"] = healthSeconds > 0 ? signedSeconds / healthSeconds : 0;
        }
        server.stop();
        server.wait();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SignedRequestVersusHealth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(server_request_bench) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
