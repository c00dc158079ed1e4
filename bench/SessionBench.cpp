// The account side's hot reads: 1,000,000 answers of the sync-service switch's `serviceType`
// (both switches off, so both are read, through the engines as the program wires them before
// the launch) against 1,000,000 plain reads of the two app-wide booleans it derives the answer
// from, in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsStores.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kServiceTypeAnswers = 1'000'000;

void BM_SessionServiceType(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    fnd::Sandbox::setRoot(folder.path() / "sandbox");
    orv::OVUserDefaults::resetStandardUserDefaults();
    fnd::RunLoop::main().bindCurrentThread();
    orv::SettingsStores::set(orv::AppWideSettings::kUseiCloud, false);
    orv::SettingsStores::set(orv::CloudServiceSettings::kCloudSyncEnabled, false);
    const auto syncSwitch = orv::OVCloudSyncManager::sharedInstance();
    orv::bench::measureRatio(
        state,
        [&] {
            int64_t sum = 0;
            for (int i = 0; i < kServiceTypeAnswers; ++i) {
                sum += syncSwitch->serviceType();
            }
            benchmark::DoNotOptimize(sum);
            return static_cast<size_t>(kServiceTypeAnswers);
        },
        [] {
            int64_t sum = 0;
            for (int i = 0; i < kServiceTypeAnswers; ++i) {
                sum += orv::AppWideSettings::useiCloudFromUserDefaults() ? 1 : 0;
                sum += orv::CloudServiceSettings::cloudSyncEnabled() ? 2 : 0;
            }
            benchmark::DoNotOptimize(sum);
            return static_cast<double>(sum);
        });
}
BENCHMARK(BM_SessionServiceType)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(session_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
