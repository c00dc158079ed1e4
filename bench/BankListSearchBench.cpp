// bank_list_search_bench: one keystroke on the bank list, from the changed text to its rows
// rebuilt, over the providers' cached lists (15,000 banks: Salt Edge, Salt Edge Partners and
// Plaid, 5,000 each, every one in its bank cache with its search index), through the router's
// search queue and back on the main queue, against finding the same queries in a plain vector
// of those names, lower-cased, in the same run (BenchBankSearch.h: "b" to "bank o", one
// keystroke after another). Counter "ratio": the screen's keystrokes over the plain scans.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "bench/BenchBankSearch.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::bench {
namespace {

// A provider whose searches are its bank logic's search of its cached list, answered as the
// Salt Edge and Plaid providers answer them: as a list, or as places in the list's index, at
// once on the asking thread once the index is made.
class CachedListProvider : public orv::testing::ScriptedBankProvider {
public:
    using Search = std::function<BankList(const std::string&)>;
    using Find = std::function<OBFoundBanks(const std::string&)>;
    using InPlace = std::function<bool()>;
    CachedListProvider(OBBankSource source, Search search, Find find, InPlace inPlace)
        : ScriptedBankProvider(source),
          search_(std::move(search)),
          find_(std::move(find)),
          inPlace_(std::move(inPlace)) {}
    void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
        completion(search_(name));
    }
    void findBanksWithName(const std::string& name, FindCompletion completion) override {
        completion(find_(name));
    }
    bool findsBanksInPlace() override { return inPlace_(); }

private:
    Search search_;
    Find find_;
    InPlace inPlace_;
};

void BM_KeystrokeSearchAndRowsVersusScan(benchmark::State& state) {
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    fnd::testing::TemporaryFolder settingsFolder;
    auto store = OVUserDefaultsFile::initWithFile(settingsFolder.path() / "settings.plist");
    OBSaltedgeBanksLogic direct(1, nullptr,
                                OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1},
                                nullptr, store.get());
    OBSaltedgeBanksLogic partners(2, nullptr,
                                  OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 2},
                                  nullptr, store.get());
    PlaidBanksLogic plaid(nullptr, nullptr, store.get());
    const auto names = benchBankNames();
    OBSaltedgeBanksLogic::BankList directBanks, partnersBanks;
    PlaidBanksLogic::BankList plaidBanks;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string code = "bank_" + std::to_string(i);
        switch (i % 3) {
            case 0:
                directBanks.push_back(banking::OBBank::bankWithBankCode(code, names[i], 1));
                break;
            case 1:
                partnersBanks.push_back(banking::OBBank::bankWithBankCode(code, names[i], 2));
                break;
            default: {
                auto institution = std::make_shared<OVPlaidProvider>();
                institution->setInstitutionId("ins_" + std::to_string(i));
                institution->setName(names[i]);
                plaidBanks.push_back(OBPlaidModels::bankWithPlaidProvider(institution, OBBankHelper::kPlaid));
                break;
            }
        }
    }
    direct.banksCache().cacheBankArray(directBanks);
    partners.banksCache().cacheBankArray(partnersBanks);
    plaid.banksCache().cacheBankArray(plaidBanks);
    const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{
        std::make_shared<CachedListProvider>(
            1, [&](const std::string& q) { return direct.searchBanks(q); },
            [&](const std::string& q) { return direct.findBanks(q); },
            [&] { return direct.canFindBanksInPlace(); }),
        std::make_shared<CachedListProvider>(
            2, [&](const std::string& q) { return partners.searchBanks(q); },
            [&](const std::string& q) { return partners.findBanks(q); },
            [&] { return partners.canFindBanksInPlace(); }),
        std::make_shared<CachedListProvider>(
            3, [&](const std::string& q) { return plaid.searchBanks(q); },
            [&](const std::string& q) { return plaid.findBanks(q); },
            [&] { return plaid.canFindBanksInPlace(); })};
    auto router = std::make_shared<OBCommonProvidersLogic>(
        providers, std::make_shared<OBBanksLogic>(providers),
        std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
    auto manager = std::make_shared<OBConfigurationManager>(nullptr);
    manager->setObProvidersLogic(router);

    {
        ui::testing::EnvironmentScope environment;
        auto window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        auto list = ui::create<OBBankListViewController>();
        list->setObConfigurationManager(manager);
        list->setMode(4);
        const auto profile = std::make_shared<UserAccount>();
        list->setOpenProfileSource([profile] { return profile; });
        window->setRootViewController(ui::create<ui::NavigationController>(list));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        fnd::RunLoop::main().runUntilIdle();

        bool failed = false;
        // One keystroke: the text changes, the search answers, the rows are rebuilt and laid out.
        const auto keystroke = [&](const std::string& query) -> size_t {
            const uint64_t before = list->searchAnswersReceived();
            list->searchBar()->setText(query);
            list->searchBarTextDidChange(*list->searchBar(), query);
            if (!fnd::RunLoop::main().runUntil(
                    [&] { return list->searchAnswersReceived() > before; }, 60)) {
                failed = true;
                return 0;
            }
            // The rows' cells are made and laid out in this keystroke, however the answer came.
            window->layoutIfNeeded();
            return list->rowCount();
        };
        measureKeystrokeSearch(state, names, keystroke);
        if (failed)
            state.SkipWithError("a search did not answer");
        window->setRootViewController(nullptr);
        fnd::RunLoop::main().runUntilIdle();
    }
    sandbox.tearDownFolder();
}
BENCHMARK(BM_KeystrokeSearchAndRowsVersusScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(bank_list_search_bench) {
    // The screen belongs to the thread that runs the main run loop.
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::OBBankListViewController::registerScene();
    return orv::bench::runBenchmarks(argc, argv);
}
