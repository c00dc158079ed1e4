// 10,000 verify-email calls through the interface client (OVAPIClient: the request object, the
// four header fields, signing, the reply's reading into its class, the filtered log lines)
// against the same signed calls made directly with aws::APIGatewayClient, to the same
// orvane-cloud in the same run, one call at a time, in alternating rounds. "ratio" is the
// client's time over the gateway client's (the goal is 1.3 or less).

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/domain/sync/cloud/api/OVTestAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "bench/BenchMain.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/testing/AwsTestSupport.h"

namespace {

// kCalls should stay a multiple of kRounds. Each round makes 10000 / 10 = 1000 calls a side; a
// remainder would be dropped by the integer division, yet the per-call counters would still divide
// by all of kCalls.
constexpr int kCalls = 10000;
constexpr int kRounds = 10;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_APIClientVersusGatewayClient(benchmark::State& state) {
    // Declared before the clients, so the server process outlives them when the function returns.
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    auto provider = aws::testing::providerFor(cloud);
    auto configuration = std::make_shared<aws::ServiceConfiguration>(
        aws::RegionType::Local1, aws::ServiceEndpoint{cloud.url() + "/api", cloud.caFile()},
        provider);
    auto gateway = std::make_shared<aws::APIGatewayClient>(configuration);
    // The client is built over the very gateway object that the direct side calls, so both sides
    // share its configuration and the ratio shows what the extra layer costs.
    auto client = std::make_shared<orv::OVAPIClient>(gateway, nullptr, provider,
                                                     std::make_shared<orv::OVAPILoggingFilter>());
    const aws::APIGatewayClient::Pairs headers = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-App-Version", orv::AppInfo::appVersion()},
        {"X-App-Platform", "iOS"}};

    // Turns the asynchronous call into a blocking one: the completion fulfils a promise and get()
    // waits for it. The completion shares ownership of the promise, so it stays valid until
    // set_value has finished, even if this frame has already returned. A completion that never
    // came would block the benchmark for good.
    auto ours = [&](int i) {
        auto done = std::make_shared<std::promise<bool>>();
        auto future = done->get_future();
        client->sendRequest(
            std::make_shared<orv::OVAPIVerifyEmailRequest>("user" + std::to_string(i) + "@example.com"),
            [done](const std::shared_ptr<orv::OVAPIResponse>& response) {
                done->set_value(!response->isFailed() && response->status() == 0);
            });
        return future.get();
    };
    // Sends the same address for the same index as `ours`, so the two sides ask the server the
    // same questions. Success here is judged from the raw reply: no error, and status code 200.
    auto direct = [&](int i) {
        auto done = std::make_shared<std::promise<bool>>();
        auto future = done->get_future();
        gateway->invoke("GET", "/sync/verify-email",
                        {{"Email", "user" + std::to_string(i) + "@example.com"}}, headers,
                        fnd::Data(), [done](const auto& response, const auto& error) {
                            done->set_value(!error && response && response->statusCode == 200);
                        });
        return future.get();
    };
    // Credentials and connections are warm before either side is timed.
    if (!ours(-1) || !direct(-1)) {
        // The warm-up index -1 gives an address that no timed call uses, since those run from 0 to
        // 9999.
        state.SkipWithError("a warm-up call failed");
        return;
    }

    double oursSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        // oursSeconds grows across iterations, so the value at the start is kept to work out this
        // iteration's own share.
        const double before = oursSeconds;
        for (int round = 0; round < kRounds; ++round) {
            // Round 3, for example, covers calls 3000 to 3999. Both sides run the same range one
            // after the other, so a slow drift in the machine's speed falls on both.
            const int first = round * (kCalls / kRounds);
            auto start = std::chrono::steady_clock::now();
            for (int i = first; i < first + kCalls / kRounds; ++i) {
                if (!ours(i)) {
                    // SkipWithError does not leave the loop by itself, so the return is needed; it
                    // also keeps counters from being set from incomplete totals.
                    state.SkipWithError("a call through the client failed");
                    return;
                }
            }
            oursSeconds += secondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int i = first; i < first + kCalls / kRounds; ++i) {
                if (!direct(i)) {
                    state.SkipWithError("a direct call failed");
                    return;
                }
            }
            directSeconds += secondsSince(start);
        }
        // Only the client's time is reported as the iteration's time; the direct calls show up
        // just in the counters.
        state.SetIterationTime(oursSeconds - before);
    }
    state.counters["ratio"] = directSeconds > 0 ? oursSeconds / directSeconds : 0;
    // Total seconds become microseconds per call: 5 seconds over one iteration give 5 * 1e6 /
    // 10000 = 500.
    state.counters["ours_us_per_call"] = oursSeconds * 1e6 / (kCalls * state.iterations());
    state.counters["direct_us_per_call"] = directSeconds * 1e6 / (kCalls * state.iterations());
}
// Manual timing is required because each iteration also runs the direct calls. One iteration
// already makes 20,000 timed calls.
BENCHMARK(BM_APIClientVersusGatewayClient)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(api_client_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
