#pragma once

// The relay benchmarks' yardstick: a static route of the server under test that answers the
// very bytes the relay sent for page N, and the timing of the relay's calls against GETs of
// it, the two kinds taking turns in blocks so that a change in the machine's load during the
// run falls on both alike.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchTestLogin.h"
#include "server/banking/BankingService.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/store/AtomicFile.h"
#include "server/store/SqlStore.h"

namespace orv::bench {

// "GET /bench/page/N" answers pages[N] (filled before the run).
inline void addStaticPages(orvc::CloudServer& server, const std::vector<std::string>& pages) {
    server.addRoute("GET", "/bench/page/*", {"bench", "bench", orvc::ErrorShape::Gateway, ""},
                    [&pages](orvc::HttpRequest& request) {
                        orvc::HttpResponse reply;
                        reply.body = pages.at(std::stoul(request.path.substr(std::string("/bench/page/").size())));
                        return reply;
                    });
}

// The relay under test in process: a server on `folder` with the identity pool `poolId` (test
// logins allowed), the banking relay reading the fixture `fixture` written at `fixturePath`
// (relative to the folder) and the static route of `pages`, started on the store at `storeUri`.
// `relay` is signed with a test login's credentials. Stops with the object.
struct BenchRelayServer {
    BenchRelayServer(const std::filesystem::path& folder, const std::string& storeUri,
                     const std::string& poolId, const std::filesystem::path& fixturePath,
                     const std::string& fixture)
        : server(optionsFor(folder, fixturePath, fixture)),
          store(orvc::SqlStore::open(storeUri, folder)),
          identity(*store, server.clock(), identitySettings(poolId), folder),
          banking(*store, server.clock(), folder, nullptr) {
        identity.registerWith(server);
        banking.registerWith(server);
        addStaticPages(server, pages);
        server.start();
        url = server.url();
        ca = server.caFile().string();
        relay = std::make_unique<BenchHttpsConnection>(ca);
        const auto credentials = testLoginCredentials(url, ca, poolId, "bench");
        relay->signWith(credentials["AccessKeyId"].get<std::string>() + ":" +
                        credentials["SecretKey"].get<std::string>());
        relay->setHeaders({"x-amz-security-token: " + credentials["SessionToken"].get<std::string>(),
                           "Content-Type: application/json"});
    }
    ~BenchRelayServer() {
        server.stop();
        server.wait();
    }
    BenchRelayServer(const BenchRelayServer&) = delete;
    BenchRelayServer& operator=(const BenchRelayServer&) = delete;

    // POSTs `json` to the relay's `path` (under the server's address); the reply's JSON.
    nlohmann::json post(const std::string& path, const nlohmann::json& json) {
        const std::string text = json.dump();
        relay->perform(url + path, &text);
        return nlohmann::json::parse(relay->reply(), nullptr, false);
    }

    orvc::CloudServer server;
    std::unique_ptr<orvc::SqlStore> store;
    orvc::IdentityService identity;
    orvc::BankingService banking;
    // The static route's pages: the same bytes the relay sent for page N, kept before the run.
    std::vector<std::string> pages;
    std::string url;
    std::string ca;
    std::unique_ptr<BenchHttpsConnection> relay;

private:
    static orvc::ServerOptions optionsFor(const std::filesystem::path& folder,
                                          const std::filesystem::path& fixturePath,
                                          const std::string& fixture) {
        std::filesystem::create_directories((folder / fixturePath).parent_path());
        orvc::writeFileAtomically(folder / fixturePath, fixture, 0600);
        orvc::ServerOptions options;
        options.dataDir = folder;
        return options;
    }
    static orvc::IdentityPoolSettings identitySettings(const std::string& poolId) {
        orvc::IdentityPoolSettings settings;
        settings.poolId = poolId;
        settings.allowTestLogins = true;
        return settings;
    }
};

// `count` POSTs of calls[i % size] to `relayUrl` against `count` GETs of the static page of the
// same index, in blocks of `block`; sets "relay_ms" and "static_ms" (per call), "page_kb" and
// "ratio" (the relay's time over the static route's).
inline void timeAgainstStaticPages(benchmark::State& state, BenchHttpsConnection& relay,
                                   const std::string& relayUrl, const std::vector<std::string>& calls,
                                   const std::string& serverUrl, const std::string& caFile, int count,
                                   int block) {
    BenchHttpsConnection plain(caFile);
    double relaySeconds = 0;
    double staticSeconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        double elapsed = 0;
        for (int start = 0; start < count; start += block) {
            auto begin = std::chrono::steady_clock::now();
            for (int i = start; i < start + block; ++i) {
                relay.perform(relayUrl, &calls[i % calls.size()]);
                bytes += relay.reply().size();
            }
            elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            begin = std::chrono::steady_clock::now();
            for (int i = start; i < start + block; ++i) {
                plain.perform(serverUrl + "/bench/page/" + std::to_string(i % calls.size()));
            }
            staticSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        }
        relaySeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["relay_ms"] = relaySeconds * 1e3 / count / iterations;
    state.counters["static_ms"] = staticSeconds * 1e3 / count / iterations;
    state.counters["page_kb"] = static_cast<double>(bytes) / 1024.0 / count / iterations;
    state.counters["ratio"] = staticSeconds > 0 ? relaySeconds / staticSeconds : 0;
}

}  // namespace orv::bench
