#pragma once

// The relay benchmarks' yardstick: a static route of the server under test that answers the
// very bytes the relay sent for page N, and the timing of the relay's calls against GETs of
// it, the two kinds taking turns in blocks so that a change in the machine's load during the
// run falls on both alike.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "server/common/CloudServer.h"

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
