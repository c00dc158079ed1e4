// banking_stores_bench: the online-banking stores on their hot paths, each against the plain
// form of the same work in the same run ("ratio": ours over the plain one).
// - 100,000 cached connection-id look-ups through OBLoginsCache (warm, its serial queue) against
//   the same look-ups in a mutex-guarded std::unordered_map (the goal is 2 or less);
// - removeProviderConnectionIds over an app-wide settings file store of 20,000 keys (a quarter
//   of them the profile's ids of the source) against one pass over the same snapshot with the
//   same substring tests (the goal is 2 or less);
// - a connection list merging three services of 1,000 connections each (load, merge on the
//   main queue, the transitions) against concatenating three vectors (the goal is 2 or less).

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::bench {
namespace {

constexpr int kBankingLookups = 100000;
constexpr int kBankingBanks = 1000;

std::string bankingBankCode(int i) { return "bank_" + std::to_string(i); }

void BM_CachedConnectionIdVersusLockedMap(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    auto store = OVUserDefaultsFile::initWithFile(folder.path() / "settings.plist");
    auto manager = std::make_shared<OBLoginsDataManagerV2>(*store, "Saltedge");
    std::unordered_map<std::string, std::string> plainMap;
    for (int i = 0; i < kBankingBanks; ++i) {
        manager->saveConnectionId("c-" + std::to_string(i), bankingBankCode(i), "P1", "u1");
        plainMap[bankingBankCode(i)] = "c-" + std::to_string(i);
    }
    OBLoginsCache cache(manager, std::make_shared<testing::FixedAccountSession>("u1"), "P1");
    std::vector<std::optional<std::string>> codes;
    for (int i = 0; i < kBankingLookups; ++i) codes.emplace_back(bankingBankCode(i % kBankingBanks));
    for (const auto& code : codes) (void)cache.connectionId(code);  // warm
    std::mutex plainMutex;
    measureRatio(
        state,
        [&] {
            size_t found = 0;
            for (const auto& code : codes) found += cache.connectionId(code).has_value() ? 1 : 0;
            return found;
        },
        [&] {
            double found = 0;
            for (const auto& code : codes) {
                std::lock_guard<std::mutex> lock(plainMutex);
                found += plainMap.count(*code) != 0 ? 1 : 0;
            }
            return found;
        });
}
BENCHMARK(BM_CachedConnectionIdVersusLockedMap)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveProviderConnectionIdsVersusOnePass(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    auto store = OVUserDefaultsFile::initWithFile(folder.path() / "settings.plist");
    OBLoginsDataManagerV2 manager(*store, "Saltedge");
    // 20,000 keys: the profile's ids of this source, of the other source, of another profile,
    // and settings of other kinds.
    const auto fill = [&] {
        const std::string user = "u1";
        for (int i = 0; i < 5000; ++i) {
            const std::string bank = bankingBankCode(i);
            store->setObject(fnd::Value("c"), manager.connectionKey(bank, "P1", user));
            store->setObject(fnd::Value("c"), "Connection_SaltedgePartners_" + bank + "_P1_u1");
            store->setObject(fnd::Value("c"), manager.connectionKey(bank, "P2", user));
            store->setObject(fnd::Value(int64_t{i}), "NI_P1_Saltedge_" + bank);
        }
    };
    fill();
    const std::string prefix = "Connection_Saltedge_";
    size_t selected = 0;
    double workSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = BenchClock::now();
        manager.removeProviderConnectionIds("P1");
        const double ours = secondsFrom(start);
        fill();
        start = BenchClock::now();
        selected = 0;
        for (const auto& [key, value] : store->dictionaryRepresentation()) {
            if (key.find(prefix) != std::string::npos && key.find("P1") != std::string::npos) ++selected;
        }
        benchmark::DoNotOptimize(selected);
        plainSeconds += secondsFrom(start);
        workSeconds += ours;
        state.SetIterationTime(ours);
    }
    state.counters["rows"] = static_cast<double>(selected);
    state.counters["ratio"] = plainSeconds > 0 ? workSeconds / plainSeconds : 0;
}
BENCHMARK(BM_RemoveProviderConnectionIdsVersusOnePass)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MergeThreeServicesVersusConcatenation(benchmark::State& state) {
    std::vector<std::shared_ptr<OBConnectionListService>> services;
    std::vector<OBConnectionListService::ConnectionList> lists;
    for (const char* id : {"Saltedge", "SaltedgePartners", "Plaid"}) {
        auto service = std::make_shared<testing::ScriptedConnectionService>(id);
        OBConnectionListService::ConnectionList list;
        for (int i = 0; i < 1000; ++i) list.push_back(service->connection(std::to_string(i)));
        service->list = list;
        lists.push_back(list);
        services.push_back(service);
    }
    auto controller = OBConnectionListController::make(services);
    measureRatio(
        state,
        [&] {
            controller->reloadData();
            fnd::RunLoop::main().runUntil(
                [&] { return controller->state() == OBConnectionListStateLoaded; }, 30);
            fnd::RunLoop::main().runUntilIdle();
            return controller->connections()->size();
        },
        [&] {
            std::vector<std::shared_ptr<OBConnection>> merged;
            for (const auto& list : lists) merged.insert(merged.end(), list.begin(), list.end());
            return static_cast<double>(merged.size());
        });
}
BENCHMARK(BM_MergeThreeServicesVersusConcatenation)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(banking_stores_bench) { return orv::bench::runBenchmarks(argc, argv); }
