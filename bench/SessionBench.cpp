// The account side's hot reads: 1,000,000 answers of the sync-service switch's `serviceType`
// (both switches off, so both are read, through the engines as the program wires them before
// the launch) against 1,000,000 plain reads of the two app-wide booleans it derives the answer
// from, in the same run; and 100,000 reads of the account session's `isLoggedIn` and `user`
// (signed in, the record in the sync engine's store) against the two cached fetches of that
// record from the store that those reads make, in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsStores.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/foundation/Keychain.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kServiceTypeAnswers = 1'000'000;
constexpr int kSessionReads = 100'000;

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

void BM_SessionUserReads(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    fnd::Sandbox::setRoot(folder.path() / "sandbox");
    orv::OVUserDefaults::resetStandardUserDefaults();
    fnd::RunLoop::main().bindCurrentThread();
    fnd::ProtectedData::setAvailable(true);
    // A pool nobody answers: the reads never leave the process.
    auto pool = std::make_shared<aws::CognitoIdentityUserPool>(
        aws::RegionType::Local1, aws::CognitoIdentityUserPoolConfiguration{"client", "", "local-1_bench"},
        aws::ServiceEndpoint{"https://127.0.0.1:9", ""}, fnd::Keychain::defaultKeychain());
    auto engine = orv::OVCSyncManager::initWithAPIClient(nullptr);
    auto session = orv::OVCAuth::initWithCognitoIdentityUserPool(pool, nullptr);
    session->setSyncManager(engine);
    const std::string id = "local-1:bench-user";
    auto user = std::make_shared<orv::OVCUser>();
    user->setUserId(id);
    user->setName("Bench");
    user->setLoggedIn(true);
    engine->store()->insertOrUpdateUser(user);
    session->authenticationController()->authorizeUser(id);
    const auto store = engine->store();
    const std::optional<std::string> key = id;
    orv::bench::measureRatio(
        state,
        [&] {
            size_t signedIn = 0;
            for (int i = 0; i < kSessionReads; ++i) {
                signedIn += session->isLoggedIn() ? 1 : 0;
                benchmark::DoNotOptimize(session->user());
            }
            benchmark::DoNotOptimize(signedIn);
            return static_cast<size_t>(kSessionReads);
        },
        [&] {
            double found = 0;
            for (int i = 0; i < kSessionReads; ++i) {
                found += store->fetchUserWithUserID(key, true) ? 1 : 0;
                found += store->fetchUserWithUserID(key, true) ? 1 : 0;
            }
            return found;
        });
}
BENCHMARK(BM_SessionUserReads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(session_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
