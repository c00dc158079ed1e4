/*
 * Links the accounts screens and the shell to the online-banking connect screens. A segue or a
 * direct request brings a connect or bank list screen, which is filled here with the program's
 * configuration manager, a mode chosen from the account and, for the connect screen, a fresh
 * connection list, the router and an analytics funnel. The funnel travels between screens as an
 * opaque object and is unwrapped again wherever it is used. Support requests take a separate path
 * through a mail adapter. Two function-local statics keep the latest funnel and the latest adapter
 * alive between calls. The registration at the end must run before the connect screens need their
 * coordinator, error alerts or support mail.
 */
#include "app/shell/program/OnlineBankingConnectShellHooks.h"

#include <string_view>

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/plaid/OBPlaidServiceProvider.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBLoadingTransactionsStatusDelegateImpl.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticsSystemsDataSourceFactory.h"
#include "app/features/accounts/tab/MainBalanceViewController.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBDiagnosticDataSwitchView.h"
#include "app/features/banking/connect/OBConnectScreens.h"
#include "app/features/banking/connect/OBConnectViewController.h"
#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManagerDelegate.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Carries a banking screen's support request to the support mail: the manager sends the
// online-banking logs only (type 1), the screen shows and closes the composer. The latest
// request's adapter (and with it its manager) is kept until the next one; main thread only.
class SupportMailDelegate : public FeedbackSendDiagnosticDataViewManagerDelegate {
public:
    explicit SupportMailDelegate(std::weak_ptr<OBSupportRequest::Presenter> presenter)
        : presenter_(std::move(presenter)) {}

    // Filled in after construction, because creating the manager already needs this adapter as its
    // delegate.
    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> manager;

    // Alerts the manager asks for are dropped; only the mail composer is passed on to the screen.
    void presentAlertController(const std::shared_ptr<ui::AlertController>&) override {}
    void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        // The screen is held weakly, so a request that outlives it neither keeps it alive nor
        // calls into it: with the screen gone, nothing is shown.
        if (const auto presenter = presenter_.lock()) {
            presenter->presentMailViewController(composer);
        }
    }
    void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        if (const auto presenter = presenter_.lock()) {
            presenter->dismissMailController(composer);
        }
    }

private:
    std::weak_ptr<OBSupportRequest::Presenter> presenter_;
};

// Returns a reference so that the sender can assign to it; the assignment releases the adapter of
// the previous request.
std::shared_ptr<SupportMailDelegate>& latestSupportMail() {
    static std::shared_ptr<SupportMailDelegate> latest;
    return latest;
}

using FunnelSource = OVAnalyticSystemConnectOnlineBankingDataSource;

// The accounts screens carry a funnel as a plain object: this one holds the source.
class FunnelHandle : public fnd::Object {
public:
    explicit FunnelHandle(std::shared_ptr<FunnelSource> source) : source(std::move(source)) {}
    std::string className() const override { return "OBConnectFunnel"; }
    std::shared_ptr<FunnelSource> source;
};

// Gives null for a null object and for an object that is no FunnelHandle, so callers may pass on
// whatever a screen carried and need only test the result.
std::shared_ptr<FunnelSource> funnelOf(const std::shared_ptr<fnd::Object>& object) {
    const auto handle = std::dynamic_pointer_cast<FunnelHandle>(object);
    return handle ? handle->source : nullptr;
}

// Null while there is no configuration manager; callers have to allow for that.
std::shared_ptr<OBCommonProvidersLogic> programRouter() {
    const auto manager = programOBConfigurationManager();
    return manager ? manager->obProvidersLogic() : nullptr;
}

// The user's connections at the three services: Salt Edge, Salt Edge Partners and Plaid.
std::shared_ptr<OBConnectionListController> connectionList() {
    const auto client = OBConnectionsCoordinator::Environment::standard().apiClient();
    std::vector<OBConnectionListController::ServicePtr> services{
        std::make_shared<OBSaltEdgeServiceProvider>(client),
        std::make_shared<OBSaltEdgePartnersServiceProvider>(client)};
    const auto router = programRouter();
    // Plaid joins only when the router has a provider for it. Without a router the list holds the
    // two Salt Edge services; with one that knows Plaid it holds three.
    if (const auto plaid = router ? router->providerForBankSourceWithSource(OBBankHelper::kPlaid)
                                  : nullptr) {
        services.push_back(std::make_shared<OBPlaidServiceProvider>(plaid, client));
    }
    return OBConnectionListController::make(services);
}

// An existing account means the bank's data is bound to it; null means new accounts are to be
// added. A segue from the accounts tab passes null and so gets kModeAddAccounts.
OBControllerMode modeFor(const std::shared_ptr<Balance>& account) {
    return account ? OBAccountListViewController::kModeBindAccount
                   : OBAccountListViewController::kModeAddAccounts;
}

void setUpConnect(OBConnectViewController& screen, const std::shared_ptr<Balance>& account,
                  const std::shared_ptr<fnd::Object>& analytics) {
    screen.setObConfigurationManager(programOBConfigurationManager());
    screen.setMode(modeFor(account));
    screen.setBalance(account);
    auto list = connectionList();
    screen.setConnectionListController(list);
    // The delegate has to be a shared pointer, while only a reference to the screen is at hand, so
    // the screen's own shared pointer is fetched and cast back to its type. The screen must
    // therefore already be owned by one.
    list->setDelegate(std::dynamic_pointer_cast<OBConnectViewController>(screen.self<ui::Object>()));
    screen.setProvidersLogic(programRouter());
    screen.setOvcAuth(OVCAuth::sharedInstance());
    screen.setAnalyticsConnectBankingDataSource(funnelOf(analytics));
}

// The funnels the tab's buttons started, kept by the analytics manager; the latest is also kept
// here until the next one, so that a screen's weak reference holds while it shows.
std::shared_ptr<fnd::Object>& latestFunnel() {
    static std::shared_ptr<fnd::Object> latest;
    return latest;
}

}  // namespace

std::shared_ptr<fnd::Object> startConnectBankingFunnel(uint64_t source) {
    auto made = std::dynamic_pointer_cast<FunnelSource>(
        OVAnalyticsSystemsDataSourceFactory::analyticsDataSourcesWithType(5));
    // Without a source of the expected type nothing is registered or started, and the funnel kept
    // from an earlier call stays in place.
    if (!made) {
        return nullptr;
    }
    AnalyticsManager::sharedManager()->addDataSource(made);
    made->startSetupWithSource(source);
    auto handle = std::make_shared<FunnelHandle>(made);
    latestFunnel() = handle;
    return handle;
}

void completeConnectBankingFunnel(const std::shared_ptr<fnd::Object>& source, int64_t actionType) {
    if (const auto funnel = funnelOf(source)) {
        // Set before the completion is reported, so the flag already holds while the source
        // handles it. The handle in latestFunnel is not cleared here and stays until the next
        // funnel starts.
        funnel->setNeedsDeallocate(true);
        funnel->completedWithActionType(static_cast<uint64_t>(actionType));
    }
}

void handConnectBankingFunnelToLoader(const std::shared_ptr<fnd::Object>& source) {
    const auto funnel = funnelOf(source);
    const auto router = programRouter();
    const auto status = router ? std::dynamic_pointer_cast<OBLoadingTransactionsStatusDelegateImpl>(
                                     router->loadingTransactionsStatusDelegate())
                               : nullptr;
    // Both ends are needed: a foreign or null object, a missing router or a status delegate of
    // another class leaves the loader as it was.
    if (funnel && status) {
        status->setAnalyticsConnectOnlineBankingDataSource(funnel);
    }
}

void prepareOnlineBankingConnect(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                 const std::shared_ptr<fnd::Object>& analytics) {
    if (const auto screen =
            std::dynamic_pointer_cast<OBConnectViewController>(segue.destinationViewController())) {
        setUpConnect(*screen, account, analytics);
    }
}

void prepareOnlineBankingBankList(ui::StoryboardSegue& segue,
                                  const std::shared_ptr<Balance>& account,
                                  const std::shared_ptr<fnd::Object>&) {
    if (const auto list =
            std::dynamic_pointer_cast<OBBankListViewController>(segue.destinationViewController())) {
        list->setObConfigurationManager(programOBConfigurationManager());
        list->setMode(modeFor(account));
        list->setBalance(account);
    }
}

void prepareAccountsTabOnlineBanking(ui::StoryboardSegue& segue) {
    // Other segues pass through untouched and start no funnel.
    if (segue.identifier() == OBConnectScreens::kConnectSegue) {
        // The funnel is an argument, so it starts before the destination is checked, even if that
        // turns out to be another kind of screen.
        prepareOnlineBankingConnect(segue, nullptr, startConnectBankingFunnel(0));
    } else if (segue.identifier() == OBConnectScreens::kBankListSegue) {
        // The bank list is not handed the funnel; starting it still adds it to the analytics
        // manager and makes it the latest one.
        prepareOnlineBankingBankList(segue, nullptr, startConnectBankingFunnel(0));
    }
}

std::shared_ptr<ui::ViewController> makeOnlineBankingConnectScreen() {
    const auto screen = std::dynamic_pointer_cast<OBConnectViewController>(
        ControllerRegistry::instantiate(OBConnectViewController::kStoryboardIdentifier));
    // Unlike the segue path, the funnel starts only once the screen exists; a null result leaves
    // analytics alone.
    if (screen) {
        setUpConnect(*screen, nullptr, startConnectBankingFunnel(0));
    }
    return screen;
}

// The accounts screens name the segues the connect screens register.
static_assert(std::string_view(MainBalanceViewController::kConnectSegue) ==
              OBConnectScreens::kConnectSegue);
// string_view compares the characters, not the pointers, at compile time. If the names drifted
// apart, the accounts tab's segue would match neither branch above and its screen would open
// without being set up.
static_assert(std::string_view(MainBalanceViewController::kBankListSegue) ==
              OBConnectScreens::kBankListSegue);

void registerOnlineBankingConnectShellHooks() {
    OBConnectScreens::registerServices();
    OBConnectViewController::setConnectionsCoordinatorSource(&programConnectionsCoordinator);
    OBErrorsAlertFactory::registerMaker(&programConnectionsCoordinator);
    OBSupportRequest::setSender(
        [](const std::shared_ptr<OBSupportRequest::Presenter>& presenter, bool includeLogs) {
            auto delegate = std::make_shared<SupportMailDelegate>(presenter);
            // Kept beyond this call because the composer is closed later, when the local pointer
            // is long gone.
            latestSupportMail() = delegate;
            delegate->manager = FeedbackSendDiagnosticDataViewManager::create(
                FeedbackSendDiagnosticDataType::Account, delegate);
            delegate->manager->sendSupportEmail(includeLogs);
        });
}

}  // namespace orv
