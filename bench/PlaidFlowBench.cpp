// A signed-in user's connect of a Plaid bank as the screens run it: the availability check
// starts the connect flow, whose account, service-provider and bank-connection steps are met or
// taken in turn; the bank connection asks the Plaid provider for a link token, the flow shows
// the Link page in its sheet, the user taps through the relay's headless pages (the institution,
// continue, connect), the provider exchanges the public token and the flow ends; the check's
// completion comes once the sheet was told to close. Against the provider and its Link page
// alone: the same connect asked of the provider directly, its page shown over the window, the
// same taps and the same exchange, in the same run, to the same orvane-cloud, in alternating
// blocks. "ratio" is the flow's time over the provider's (the goal is 1.5 or less);
// "calls_flow" and "calls_alone" are the relay requests each sent per connect, which must
// agree. Everything runs on the virtual clock of the headless screens.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "bench/BenchMain.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebView.h"

namespace {

// With three connects to a block, five blocks make 5 * 3 = 15 timed connects of each kind per
// iteration. The per-connect counters divide by this same product, so a change here carries
// through to them.
constexpr int kFlowBlocks = 5;
constexpr int kFlowBlock = 3;  // connects of one kind in a row
// The bank code is also part of a view identifier: the institution button is looked up as
// "web.button.ins-" plus this code, that is "web.button.ins-ins_orv_harbor".
constexpr const char* kFlowBank = "ins_orv_harbor";
constexpr const char* kFlowProfile = "plaid-flow-bench";

// Reads the real steady clock, not the virtual clock of the screens, so the ratio compares time
// really spent.
double flowSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The provider's connect alone: the Link page shown over the window for the provider's token,
// Link's answer handed back to the provider, the outcome kept.
class BareLinkConnect : public orv::OBConnectionDelegate,
                        public orv::banking::OBPlaidLoginViewModelDelegate {
public:
    BareLinkConnect(std::shared_ptr<ui::ViewController> root, orv::banking::OBPlaidLinkAddresses addresses)
        : root_(std::move(root)), addresses_(std::move(addresses)) {}

    // The connection itself is not kept; the callback only matters as the sign that the exchange
    // ended well.
    void successCreateConnectionWithConnection(
        const std::shared_ptr<orv::OVAPIOnlineBankingConnection>&) override {
        // The page closes once the connection exists, as the flow's sheet does.
        std::weak_ptr<BareLinkConnect> weak = self;
        // The dismissal is queued on the main queue because it touches the view tree. The weak
        // pointer lets the block do nothing if the connect object is gone by the time it runs.
        fnd::DispatchQueue::main().async([weak] {
            if (const auto me = weak.lock()) {
                me->root_->dismissViewControllerAnimated(false, nullptr);
                me->succeeded = true;
            }
        });
    }
    void failedCreateConnectionWithError(const fnd::Error&) override { failed = true; }
    // Second step of the direct connect: the provider has its link token and wants a page for it.
    // The completion is copied into the queued block, since this call returns before the page
    // exists.
    void openPlaidWithLinkToken(const std::string& linkToken,
                                orv::OBConnectionDelegate::PlaidLinkCompletion completion) override {
        std::weak_ptr<BareLinkConnect> weak = self;
        fnd::DispatchQueue::main().async([weak, linkToken, completion] {
            const auto me = weak.lock();
            if (!me)
                return;
            // Stored before the page is presented, so that didConnect finds it however soon Link
            // answers.
            me->linkCompletion_ = completion;
            me->model_ = std::make_shared<orv::banking::OBPlaidLoginViewModel>(linkToken, me->addresses_);
            // The delegate is set before the screen gets the model, so no answer of the page can
            // come before there is someone to receive it.
            me->model_->setDelegate(me);
            me->screen_ = ui::create<orv::banking::OBPlaidLoginViewController>();
            me->screen_->setViewModel(me->model_);
            me->root_->presentViewController(me->screen_, false, nullptr);
        });
    }
    void didExit(orv::banking::OBPlaidLoginViewModel&) override { failed = true; }
    // Passes Link's public token to the completion the provider gave with the link token. Neither
    // flag is set here: the exchange still has to run, and its result arrives through the success
    // or failure callback. The list of strings from Link is not passed on; the completion gets an
    // empty value in its place.
    void didConnect(orv::banking::OBPlaidLoginViewModel&, const std::string& publicToken,
                    const std::string& institutionId, const std::string& institutionName,
                    const std::vector<std::string>&) override {
        if (linkCompletion_)
            linkCompletion_(publicToken, institutionId, institutionName, {});
    }
    void didFail(orv::banking::OBPlaidLoginViewModel&, const std::optional<fnd::Error>&) override {
        failed = true;
    }
    void didSelectInstitution(orv::banking::OBPlaidLoginViewModel&,
                              const std::shared_ptr<orv::banking::OBBank>&) override {}
    bool pageLoading() const { return screen_ && screen_->webView()->isLoading(); }

    // Must be set right after construction and before the provider is asked, because the queued
    // blocks reach the object through it; while it is empty they do nothing. It is weak so that
    // the object does not keep itself alive.
    std::weak_ptr<BareLinkConnect> self;
    std::atomic<bool> succeeded{false};
    // Set by three callbacks: a connection that could not be made, an exit from Link and an error
    // of Link. The waiting loop in providerAlone reads it together with succeeded.
    std::atomic<bool> failed{false};

private:
    std::shared_ptr<ui::ViewController> root_;
    orv::banking::OBPlaidLinkAddresses addresses_;
    orv::OBConnectionDelegate::PlaidLinkCompletion linkCompletion_;
    // Model and screen are held here from the moment the page is made until the connect object is
    // released.
    std::shared_ptr<orv::banking::OBPlaidLoginViewModel> model_;
    std::shared_ptr<orv::banking::OBPlaidLoginViewController> screen_;
};

// Both sides share one relay process, one user, one provider and one root controller, so what
// differs between them is the flow around the provider. A connect that fails at any point ends the
// benchmark with its reason instead of a ratio.
void BM_PlaidConnectFlow(benchmark::State& state) {
    using namespace orv;
    // Declared first and therefore destroyed last, after the objects below that are built while
    // the sandbox root points into this folder.
    fnd::testing::TemporaryFolder sandbox;
    fnd::Sandbox::setRoot(sandbox.path());
    ui::testing::EnvironmentScope screens;
    // The relay signs requests by the real time; the virtual clock starts there.
    screens.clock()->setNow(fnd::Date(static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count())));
    fnd::testing::CloudServerProcess cloud({"--plaid-sandbox"});
    // An empty URL means the process did not start. Leaving here needs no call of finish, as the
    // process-wide settings it restores have not been changed yet.
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    orv::testing::useCloudServicesOf(cloud);
    OVUserDefaults::resetStandardUserDefaults();
    ActivityManager::resetSharedInstance();
    const banking::OBPlaidLinkAddresses addresses{cloud.clientConfig("PLAID_LINK_HOST"),
                                                  cloud.clientConfig("PLAID_REDIRECT_URI")};
    // The flow's Link page reads its addresses from the cloud services' settings.
    std::map<std::string, std::string> values;
    for (const char* key : {"AWS_REGION", "AWS_ENDPOINT_URL", "AWS_S3_BUCKET", "CLOUD_SERVICES_URL",
                            "CLOUD_SERVICES_CA_FILE", banking::OBPlaidLinkAddresses::kLinkHostKey,
                            banking::OBPlaidLinkAddresses::kRedirectURIKey}) {
        values[key] = cloud.clientConfig(key);
    }
    // The map is captured by value, so the lookup does not depend on the local variable. A key
    // outside the list yields an empty string.
    aws::CloudServices::setSettingsLookup([values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    });
    // Taken after the reset above, so the logins manager works on the defaults in use from then
    // on.
    auto& settings = OVUserDefaults::standardUserDefaults();
    web::WebViewConfiguration pages;
    pages.trustedCertificatesFile = cloud.caFile();
    // Set before the first page is opened, so that the pages of both sides accept the relay's
    // certificate through its CA file.
    web::WebViewConfiguration::setHostDefault(pages);
    const auto browser = web::HeadlessBrowser::install({"orvane-plaid"}, pages);
    OnlineBankingFlowScreens::registerServices();

    const auto user = orv::testing::cloudTestUser(cloud, "plaid-flow-bench");
    // The user key here has to equal the one forget clears the connection under, "user-flow";
    // otherwise the bank would stay connected for this session.
    const auto session = std::make_shared<orv::testing::FixedAccountSession>(std::string("user-flow"));
    auto logins = std::make_shared<OBLoginsDataManagerV2>(settings, "Plaid");
    PlaidProvider::Environment environment;
    environment.apiClient = user.client;
    // The same profile key is given to the logins cache, to forget and to the account the flow
    // opens. All of them must agree for a connection to be found and cleared.
    environment.openProfileKey = [] { return std::string(kFlowProfile); };
    environment.linkConfigured = [] { return true; };
    auto logic = std::make_shared<PlaidLoadTransactionsLogic>(
        user.client, logins, nullptr, OBPlaidHelper{}, OBSaltedgeLoadingEnvironment{user.client, {}});
    auto provider = PlaidProvider::create(session, nullptr, std::make_shared<OBTransactionDataManager>(),
                                          logins, logic, std::make_shared<PlaidBanksLogic>(logins, user.client),
                                          OBPlaidHelper{}, environment);
    // The cache sits on the same logins manager the provider was created with, and is handed over
    // afterwards because the provider is created without it.
    auto cache = std::make_shared<OBLoginsCache>(logins, session, kFlowProfile);
    provider->setLoginsCache(cache);
    // The router knows this one provider, so the flow ends up at the very object that
    // providerAlone asks directly.
    const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{provider};
    auto router = std::make_shared<OBCommonProvidersLogic>(
        providers, std::make_shared<OBBanksLogic>(providers),
        std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
    auto manager = std::make_shared<OBConfigurationManager>(nullptr);
    manager->setObProvidersLogic(router);
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey(kFlowProfile);

    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    // Both sides present over this one controller, which is why each connect waits until nothing
    // is presented before it returns.
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    const auto bank = banking::OBBank::bankWithBankCode(kFlowBank, "Harbor", 3);

    // Turns the main run loop and the virtual clock (the pages' refreshes) until `done`.
    auto await = [&](const std::function<bool()>& done) {
        // Returns false when the limit of 60 passes without done becoming true. The condition is
        // evaluated again and again, each time after the screens were brought up to date, so it
        // should be cheap and change nothing.
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::advance(0);
                return done();
            },
            60);
    };
    // The user's taps through Link: the institution, continue, connect, each once shown.
    auto tapThroughLink = [&]() -> std::string {
        // The order is that of Link's pages: the next button appears only after the previous tap
        // was taken. An empty result means all three taps were made; otherwise the text names the
        // button that stopped the run.
        for (const std::string id : {std::string("web.button.ins-") + kFlowBank,
                                     std::string("web.button.continue"),
                                     std::string("web.button.connect")}) {
            if (!await([&] { return ui::testing::findView(id) != nullptr; }) ||
                !ui::testing::tap(id)) {
                return id + " was not shown";
            }
        }
        return "";
    };
    // Each connect makes a new item: the bank is taken as not connected again.
    auto forget = [&] {
        // The cache and the logins manager are cleared separately, under the bank, profile and
        // user keys used in the set-up. This runs at the start of each connect of either kind, so
        // both sides pay for it equally.
        cache->updateConnectionId(std::string(kFlowBank), std::nullopt);
        logins->saveConnectionId(std::nullopt, kFlowBank, kFlowProfile, "user-flow");
    };
    // Each counter holds the requests of the latest successful connect of its kind; it is
    // overwritten, not summed.
    int callsFlow = 0;
    int callsAlone = 0;

    auto throughTheFlow = [&]() -> std::string {
        forget();
        // Marks the end of the relay's request log; the difference at the end is this connect's
        // share. A mark of 40 and a later end of 47 give 7 requests.
        const auto before = cloud.requestLogEnd();
        auto checker = std::make_shared<OBAvailabilityChecker>();
        checker->setObConfigurationManager(manager);
        checker->setPresentingController(root);
        checker->setActivityManager(&ActivityManager::sharedInstance());
        checker->setBank(bank);
        // The checker creates the coordinator itself, so this hook is where it gets a session that
        // reports ready, the same API client the provider uses, and an open profile.
        checker->setFlowSetUp([&](OnlineBankingCoordinator& flow) {
            OnlineBankingCoordinator::AccountSession signedIn;
            signedIn.isReady = [] { return true; };
            signedIn.email = [] { return std::string("plaid-flow-bench@example.com"); };
            signedIn.apiClient = [&] { return std::static_pointer_cast<OVAPIClientProtocol>(user.client); };
            flow.setAccountSession(signedIn);
            flow.setOpenProfileSource([profile] { return profile; });
        });
        // Empty until the check completes, so that "not answered yet" stays apart from an answer
        // of false.
        std::optional<bool> answered;
        checker->checkRequirements(0, [&](bool result, bool, const auto&, const auto&) {
            answered = result;
        });
        if (const auto missing = tapThroughLink(); !missing.empty())
        {
            // From here on only the error text is built: the type of the presented controller, the
            // top of its navigation stack and, if that is the Link page, its address, title and
            // loading state. This tells a page that did not load from a flow that stopped at
            // another step.
            std::string shown = "nothing";
            if (const auto presented = root->presentedViewController()) {
                shown = typeid(*presented).name();
                if (const auto stack = std::dynamic_pointer_cast<ui::NavigationController>(presented);
                    stack && stack->topViewController())
                {
                    shown += std::string(" top ") + typeid(*stack->topViewController()).name();
                    if (const auto page = std::dynamic_pointer_cast<banking::OBPlaidLoginViewController>(
                            stack->topViewController()))
                        shown += " page " + page->webView()->URL() + " '" + page->webView()->title() +
                                 "' loading " + std::to_string(page->webView()->isLoading()) +
                                 " hidden " + std::to_string(page->webView()->isHidden());
                }
            }
            return "the flow: " + missing + "; shown: " + shown;
        }
        // Both conditions are needed: the answer alone could leave the sheet up, and the next
        // connect presents over the same root.
        if (!await([&] { return answered.has_value() && !root->presentedViewController(); }))
            return "the flow did not end";
        if (!*answered)
            return "the flow was cancelled";
        callsFlow = int(cloud.requestLogEnd() - before);
        return "";
    };
    auto providerAlone = [&]() -> std::string {
        forget();
        const auto before = cloud.requestLogEnd();
        auto connect = std::make_shared<BareLinkConnect>(root, addresses);
        // The self pointer is set before the provider is called, as its callbacks can do their
        // queued work only through it. The local pointer keeps the object alive until the wait
        // below is over.
        connect->self = connect;
        provider->connectBankWithBank(bank, connect);
        if (const auto missing = tapThroughLink(); !missing.empty())
            return "the provider alone: " + missing;
        // The wait ends on either outcome once the page is gone; the test after it then lets only
        // a success through.
        if (!await([&] {
                return (connect->succeeded || connect->failed) && !root->presentedViewController();
            }) ||
            !connect->succeeded) {
            return "the provider's connect did not succeed";
        }
        callsAlone = int(cloud.requestLogEnd() - before);
        return "";
    };
    auto finish = [&] {
        // The root is taken out of the window and pending work is run to its end first, while the
        // certificate and address settings still hold; only then are the process-wide settings put
        // back. Every exit after the set-up has to call this.
        window->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
        web::WebViewConfiguration::setHostDefault({});
        aws::CloudServices::setSettingsLookup(nullptr);
        OVUserDefaults::resetStandardUserDefaults();
        ActivityManager::resetSharedInstance();
    };
    // One of each first: the relay's user and both sides' connections are warm from here on.
    for (const auto& warmUp : {providerAlone(), throughTheFlow()}) {
        // Both connects have already run here, the provider's first, because the list is built
        // before the loop starts. The first reason that is not empty is reported.
        if (!warmUp.empty()) {
            state.SkipWithError(("a warm-up connect failed: " + warmUp).c_str());
            finish();
            return;
        }
    }

    double flowSeconds = 0;
    double aloneSeconds = 0;
    for (auto _ : state) {
        // The totals grow over all iterations, so the value at the start is kept to report only
        // this iteration's share below.
        const double before = flowSeconds;
        for (int block = 0; block < kFlowBlocks; ++block) {
            // Blocks of the two kinds take turns, so a slow drift of the machine or the relay
            // falls on both sides and largely cancels out in the ratio.
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFlowBlock; ++i) {
                if (const auto failed = throughTheFlow(); !failed.empty()) {
                    state.SkipWithError(failed.c_str());
                    finish();
                    return;
                }
            }
            flowSeconds += flowSecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFlowBlock; ++i) {
                if (const auto failed = providerAlone(); !failed.empty()) {
                    state.SkipWithError(failed.c_str());
                    finish();
                    return;
                }
            }
            aloneSeconds += flowSecondsSince(start);
        }
        // The reported time is that of the flow's blocks only; the provider's side shows up in the
        // counters.
        state.SetIterationTime(flowSeconds - before);
    }
    finish();
    const int connects = kFlowBlocks * kFlowBlock * int(state.iterations());
    // For example, 3.0 s in the flow against 2.4 s alone gives 1.25, and 3.0 s over 15 connects
    // gives 200 ms per connect.
    state.counters["ratio"] = aloneSeconds > 0 ? flowSeconds / aloneSeconds : 0;
    state.counters["flow_ms_per_connect"] = flowSeconds * 1e3 / connects;
    state.counters["alone_ms_per_connect"] = aloneSeconds * 1e3 / connects;
    state.counters["calls_flow"] = callsFlow;
    state.counters["calls_alone"] = callsAlone;
}
// Manual time makes the library use the value passed to SetIterationTime rather than its own
// timing, which would also count the provider's blocks.
BENCHMARK(BM_PlaidConnectFlow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Nothing is registered here because the benchmark registers the flow's screens itself, once the
// relay and the settings are in place.
ORVANE_BENCH_MAIN(plaid_flow_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
