// Analytics' two costs. Off: 100,000 events and attribute changes through the manager (each
// dropped at its door) against 100,000 calls of an empty virtual function, in the same run;
// "ratio" is the manager's time over the calls' (the goal is 2 or less). On: 10,000 events
// recorded by the Pinpoint client and submitted to orvane-cloud (PutEvents batches of 100)
// against POSTing the same 100 batches with libcurl bare, signed by libcurl for
// "mobiletargeting", on one kept-alive connection; "ratio" is the submission's time over
// libcurl's (the goal is 3 or less).

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"
#include "bench/BenchMain.h"
#include "platform/aws/Pinpoint.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

// The steady clock cannot be set back, so the difference between two readings is never negative.
double analyticsSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The one system handed to the manager in the first benchmark. Its methods are empty, so a call
// that did reach it would add next to nothing to the manager's own time.
class BenchNothingSystem : public orv::AnalyticSystemProtocol {
public:
    int64_t type() const override { return 0; }
    void configure() override {}
    void startSession() override {}
    void stopSession() override {}
    void submitEvents() override {}
    void signUp() override {}
    void amplifyUsed() override {}
    void signIn() override {}
    void signInFail() override {}
    void openReport(const std::optional<std::string>&, const std::string&) override {}
    void confirmEmail() override {}
    void signUpEmail() override {}
    void maillistSettingsChanged() override {}
};

// The yardstick for the first benchmark: one virtual call with an empty body, made through a base
// pointer.
class BenchEmptyCall {
public:
    virtual ~BenchEmptyCall() = default;
    virtual void call() {}
};

// Times both loops in every iteration and sums each side, so the ratio is total over total and not
// a mean of per-iteration ratios. Only the manager's time is reported as the iteration's time.
void BM_AnalyticsOffVersusEmptyVirtual(benchmark::State& state) {
    constexpr int kCalls = 100000;
    // Declared before the manager and the data source, so it is destroyed after them.
    fnd::testing::TemporaryFolder folder;
    fnd::Sandbox::setRoot(folder.path());
    orv::OVUserDefaults::resetStandardUserDefaults();
    auto manager = std::make_shared<orv::AnalyticsManager>();
    manager->startAnalyticSystems({std::make_shared<BenchNothingSystem>()});
    const std::shared_ptr<orv::OVAnalyticSystemDataSourceProtocol> source =
        std::make_shared<orv::OVAnalyticSystemDataSource>();
    const std::vector<std::string> keys = {"SyncType"};
    const std::string event = "usageGoal";
    std::unique_ptr<BenchEmptyCall> empty = std::make_unique<BenchEmptyCall>();
    double managerSeconds = 0;
    double emptySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The three kinds in turn, written out so that choosing the next one costs the loop
        // nothing the empty calls' loop does not pay.
        int i = 0;
        // Three calls a turn while three still fit: with 100,000 calls the last full turn starts
        // at 99,996 and the loop ends with i at 99,999.
        for (; i + 3 <= kCalls; i += 3) {
            manager->signIn();
            manager->analyticSystemDataSource(source, keys);
            manager->analyticSystemDataSource(source, event, keys);
        }
        // Makes up the remainder so that both sides count exactly kCalls: here one more signIn,
        // 33,334 in all against 33,333 of each other kind.
        for (; i < kCalls; ++i) manager->signIn();
        const double ours = analyticsSecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            empty->call();
            // A compiler barrier: without it the loop of empty calls could be folded away and the
            // ratio would have nothing to divide by.
            benchmark::ClobberMemory();
        }
        emptySeconds += analyticsSecondsSince(start);
        managerSeconds += ours;
        state.SetIterationTime(ours);
    }
    state.counters["ratio"] = emptySeconds > 0 ? managerSeconds / emptySeconds : 0;
}
BENCHMARK(BM_AnalyticsOffVersusEmptyVirtual)->UseManualTime()->Unit(benchmark::kMillisecond);

// libcurl's write callback must return the number of bytes it was given, since any other count
// aborts the transfer. Without a callback the response bodies would go to standard output.
size_t analyticsDiscard(char*, size_t size, size_t count, void*) { return size * count; }

// Prepares both sides outside the timed parts, then in the iteration times the client's submission
// first and libcurl's POSTs second. The early returns come before the curl handle and header list
// exist, so they have nothing to free.
void BM_AnalyticsSubmitVersusCurl(benchmark::State& state) {
    constexpr int kEvents = 10000;
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    fnd::testing::TemporaryFolder folder;
    auto provider = aws::testing::providerFor(cloud);
    const auto credentials = aws::testing::credentialsOf(*provider).credentials;
    if (!credentials) {
        state.SkipWithError("no credentials");
        return;
    }
    aws::PinpointConfiguration configuration;
    configuration.appId = cloud.clientConfig("AWS_PINPOINT_APP_ID");
    configuration.enableAutoSessionRecording = false;
    configuration.serviceConfiguration = std::make_shared<aws::ServiceConfiguration>(
        aws::RegionType::Local1, aws::ServiceEndpoint{cloud.url() + "/pinpoint", cloud.caFile()},
        provider);
    configuration.eventStoreFolder = folder.path() / "caches";
    configuration.profileFolder = folder.path() / "support";
    aws::Pinpoint pinpoint(configuration);
    pinpoint.sessionClient().startSession();

    // The same batches for libcurl: 100 events of the same shape a call.
    std::vector<std::string> bodies;
    const auto profile = pinpoint.targetingClient().currentEndpointProfile();
    // 10,000 / 100 gives 100 bodies, built and serialised before any clock starts, so libcurl's
    // time covers signing and sending but not making the JSON.
    for (int call = 0; call < kEvents / 100; ++call) {
        aws::PinpointEventsRequest request;
        auto& batch = request.batchItem[profile.endpointId];
        batch.endpoint = aws::Pinpoint::endpointRequestFromProfile(profile);
        for (int i = 0; i < 100; ++i) {
            // The key must be unique within its batch, or a later event would replace an earlier
            // one. Keys run from event-0-0 to event-99-99.
            batch.events["event-" + std::to_string(call) + "-" + std::to_string(i)] = {
                "ReportCall", aws::Pinpoint::isoTimestamp(1766000000000), {{"Name", "CashFlow"},
                {"Source", "ReportsTab"}}, {}, std::nullopt};
        }
        // Only the body of the built request is kept; libcurl gets its own URL, headers and
        // signature below.
        bodies.push_back(pinpoint.service().putEventsRequest(configuration.appId, request)
                             .httpBody.toString());
    }
    // One handle serves every POST, which lets libcurl reuse the connection and keeps the options
    // set here.
    CURL* curl = curl_easy_init();
    const std::string url = cloud.url() + "/pinpoint/v1/apps/" + configuration.appId + "/events";
    const std::string user = credentials->accessKey + ":" + credentials->secretKey;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // CURLOPT_USERPWD carries only the access and secret keys, so the session token travels as a
    // header. libcurl does not copy the list, which must live until the last transfer is over.
    headers = curl_slist_append(headers, ("x-amz-security-token: " + credentials->sessionKey).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, cloud.caFile().c_str());
    // Region and service are spelled out because libcurl would otherwise take them from the host
    // name.
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, "aws:amz:local-1:mobiletargeting");
    curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, analyticsDiscard);

    double oursSeconds = 0;
    double curlSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            auto event = pinpoint.analyticsClient().createEvent("ReportCall");
            // The value comes first and the key second: this is Name = CashFlow, as in the
            // prepared bodies.
            event->addAttribute("CashFlow", "Name");
            event->addAttribute("ReportsTab", "Source");
            pinpoint.analyticsClient().recordEvent(event);
        }
        // Recording the events stays outside the measured time; only the submission and the wait
        // for it count.
        auto start = std::chrono::steady_clock::now();
        const auto submitted = pinpoint.analyticsClient().submitEvents();
        submitted.waitUntilFinished(600);
        const double ours = analyticsSecondsSince(start);
        // A missing result counts as 0, so anything but all 10,000 events delivered ends the run
        // with an error instead of a flattering time.
        if (submitted.result().value_or(0) != kEvents) {
            state.SkipWithError("the submission did not deliver every event");
            // Leaves the loop instead of returning, so that the header list and the handle are
            // still freed below.
            break;
        }
        start = std::chrono::steady_clock::now();
        for (const auto& body : bodies) {
            // CURLOPT_POSTFIELDS keeps the pointer without copying, so the body must outlive the
            // transfer; the vector holds it. The explicit size spares libcurl a strlen.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            if (curl_easy_perform(curl) != CURLE_OK) {
                state.SkipWithError("a libcurl POST failed");
                break;
            }
        }
        curlSeconds += analyticsSecondsSince(start);
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.counters["ratio"] = curlSeconds > 0 ? oursSeconds / curlSeconds : 0;
}
BENCHMARK(BM_AnalyticsSubmitVersusCurl)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(analytics_bench) { return orv::bench::runBenchmarks(argc, argv); }
