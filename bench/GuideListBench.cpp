// The payee list on a profile of 5,000 payees, as two ratios measured in the same run:
// - "first_screen": the list's first screen (its view, the read on its load queue, the install
//   and the table's reload) to the logic's getArray plus one reload of the same table;
// - "search": one search step of the list (the debounced perfomSearch, table reload included)
//   to a plain case- and diacritic-insensitive substring filter over the payees' names.
// Before timing, the rows a search shows must be those of the plain filter.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/features/lists/guides/GuideListViewController.h"
#include "app/features/lists/guides/GuideNameMatcher.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;
using List = orv::GuideListViewController;

constexpr int kPayees = 5000;
const std::vector<std::string> kSearches = {"a", "pay", "Payee 12", "ÉÈ", "zz", "café 49"};

// The bench profile as the open profile.
class BenchEnvironment : public orv::ModelEnvironment {
public:
    explicit BenchEnvironment(std::shared_ptr<orv::BaseProvider> provider)
        : provider_(std::move(provider)) {}
    std::shared_ptr<orv::BaseProvider> openProfileProvider() override { return provider_; }

private:
    std::shared_ptr<orv::BaseProvider> provider_;
};

// The plain filter: every name folded and searched for the folded text.
std::vector<std::string> plainFilter(const std::vector<std::string>& names,
                                     const std::string& text) {
    const std::string folded = orv::GuideNameMatcher::fold(text);
    std::vector<std::string> found;
    for (const auto& name : names) {
        if (orv::GuideNameMatcher::fold(name).find(folded) != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

std::shared_ptr<List> openList(const std::shared_ptr<ui::NavigationController>& navigation) {
    auto list = ui::create<List>();
    list->setObjectClass("Payee");
    list->setShowSearchBar(true);
    navigation->pushViewController(list, false);
    list->waitForLoads();
    fnd::RunLoop::main().runUntilIdle();
    return list;
}

void BM_GuideList(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile{orv::bench::LedgerBenchProfile::ReferenceListsOnly{}};
    auto provider = profile.provider();
    auto payees = provider ? provider->getLogic<orv::PayeeLogic>() : nullptr;
    if (!payees) {
        state.SkipWithError("no profile");
        return;
    }
    provider->beginTransaction();
    for (int i = 0; i < kPayees; ++i) {
        auto payee = orv::Payee::create();
        payee->setName((i % 7 == 0 ? "Café " : "Payee ") + std::to_string(i) +
                       (i % 11 == 0 ? " Éèa" : ""));
        (void)payees->addObjectWithoutPerform(payee);
    }
    provider->commitTransaction();
    payees->clearArrays();
    orv::ModelEnvironment::setShared(std::make_shared<BenchEnvironment>(provider));
    ui::testing::EnvironmentScope environment;
    auto window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    fnd::RunLoop::main().runUntilIdle();

    std::vector<std::string> names;
    for (const auto& object : payees->getArray()) {
        names.push_back(std::dynamic_pointer_cast<orv::Payee>(object)->name());
    }
    auto list = openList(navigation);
    for (const auto& text : kSearches) {
        list->perfomSearch(text);
        // The rows show the search only while the bar holds text: compare the search itself.
        std::vector<std::string> shown;
        for (const auto& item : list->searchArray()) {
            shown.push_back(item->name());
        }
        if (shown != plainFilter(names, text)) {
            state.SkipWithError(("search differs for " + text).c_str());
            orv::ModelEnvironment::setShared(nullptr);
            return;
        }
    }
    navigation->popViewControllerAnimated(false);
    fnd::RunLoop::main().runUntilIdle();

    double openSeconds = 0;
    double baseSeconds = 0;
    double searchSeconds = 0;
    double filterSeconds = 0;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        list = openList(navigation);
        const double opened = secondsFrom(start);
        openSeconds += opened;

        start = BenchClock::now();
        benchmark::DoNotOptimize(payees->getArray());
        list->tableView()->reloadData();
        list->tableView()->layoutIfNeeded();
        baseSeconds += secondsFrom(start);

        for (const auto& text : kSearches) {
            start = BenchClock::now();
            list->perfomSearch(text);
            searchSeconds += secondsFrom(start);
            start = BenchClock::now();
            benchmark::DoNotOptimize(plainFilter(names, text));
            filterSeconds += secondsFrom(start);
        }
        navigation->popViewControllerAnimated(false);
        fnd::RunLoop::main().runUntilIdle();
        state.SetIterationTime(opened);
    }
    list.reset();
    window->setRootViewController(nullptr);
    fnd::RunLoop::main().runUntilIdle();
    orv::ModelEnvironment::setShared(nullptr);
    state.counters["payees"] = static_cast<double>(names.size());
    state.counters["first_screen"] = baseSeconds > 0 ? openSeconds / baseSeconds : 0;
    state.counters["search"] = filterSeconds > 0 ? searchSeconds / filterSeconds : 0;
}
BENCHMARK(BM_GuideList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(guide_list_bench) {
    // The screens belong to the thread that runs the main run loop.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::ScreensCommon::registerServices();
    orv::ListsGuides::registerServices();
    return orv::bench::runBenchmarks(argc, argv);
}
