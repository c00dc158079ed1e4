// 1,000 consent records sent through the consent manager (each kept in the app-wide settings,
// posted on a session of its own, acknowledged and marked sent on the main queue) against the
// same 1,000 POSTs of the same bodies made bare with libcurl, each on a connection of its own as
// the manager's are, to the consent log of an orvane-cloud in process, in the same run, as
// "ratio" (the goal is 3 or less).

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "bench/BenchMain.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/analytics/AnalyticsService.h"
#include "server/common/CloudServer.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

// Times two serial loops of posts against one local server and divides the first loop's wall time
// by the second's. The first loop goes through the manager and runs the main queue until its
// request has ended; the second drives libcurl directly. Both add to one failure count, and a
// single failure in either ends the benchmark with an error. Server, store and service live in an
// inner block, so they are gone before their folder is deleted.
double consentSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libcurl takes any return value other than the full byte count as a write error, and without a
// callback it would print the replies to stdout.
size_t consentDiscard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_ConsentRecordsVersusCurl(benchmark::State& state) {
    constexpr int kRecords = 1000;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-consent-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    orv::OVUserDefaults::resetStandardUserDefaults();
    {
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open("", folder);
        orvc::AnalyticsSettings settings{"0123456789abcdef0123456789abcdef", folder};
        // One iteration sends 2,000 records, 1,000 each way, so the limit is set far above that.
        settings.consentRecordsPerMinute = 1000000;
        orvc::AnalyticsService analytics(*store, server.clock(), settings);
        analytics.registerWith(server);
        server.start();
        const std::string base = server.url() + "/api/v1";
        const std::string ca = server.caFile().string();

        orv::GDPRManager::Dependencies dependencies;
        dependencies.analyticsEnabled = [] { return true; };
        dependencies.iCloudEnabled = [] { return true; };
        dependencies.baseURL = [base] { return base; };
        dependencies.trustedCertificatesFile = [ca] { return ca; };
        orv::GDPRManager manager(dependencies);
        manager.setDeviceId("bench-device");
        // Made once before the clock starts, so the bare loop's time holds no building of bodies.
        const std::string body = manager.requestBody({0, 1, 2}, orv::GDPRManager::kAccess, 1766188800);

        double ours = 0;
        double bare = 0;
        for (auto _ : state) {
            int failures = 0;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRecords; ++i) {
                // One record at a time, as a person gives them.
                manager.logAction(orv::GDPRManager::kAccess, i % 3, {},
                                  [&failures](const fnd::Error&) { ++failures; });
                // Waiting here keeps one request in flight at a time, as in the bare loop, so both
                // times measure serial work.
                fnd::testing::runMainUntil([&manager] { return manager.requestsInFlight() == 0; },
                                           30);
            }
            const double oursNow = consentSecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRecords; ++i) {
                // An easy handle keeps its connection for reuse, so a shared one would save the
                // handshakes from the second post on.
                CURL* curl = curl_easy_init();
                curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
                const std::string url = base + "/user-consent";
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
                // libcurl does not copy these bytes: `body` has to stay unchanged until the
                // transfer ends.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, consentDiscard);
                if (curl_easy_perform(curl) != CURLE_OK) ++failures;
                // The handle only points at the header list, so it is freed after the transfer.
                curl_slist_free_all(headers);
                curl_easy_cleanup(curl);
            }
            const double bareNow = consentSecondsSince(start);
            if (failures > 0) {
                state.SkipWithError("a consent record was not acknowledged");
                break;
            }
            ours += oursNow;
            bare += bareNow;
            // Only the manager's time is reported as the iteration's; the bare time shows up in
            // the ratio alone.
            state.SetIterationTime(oursNow);
        }
        // After a failed iteration both sums are still 0, and the guard gives 0 instead of
        // dividing by zero.
        state.counters["ratio"] = bare > 0 ? ours / bare : 0;
        server.stop();
        server.wait();
    }
    orv::OVUserDefaults::resetStandardUserDefaults();
    sandbox.tearDownFolder();
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing.
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ConsentRecordsVersusCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(consent_bench) { return orv::bench::runBenchmarks(argc, argv); }
