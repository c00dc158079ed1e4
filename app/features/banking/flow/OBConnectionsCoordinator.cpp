/*
 * Opens the bank connection pages over the window's top controller and carries their outcome
 * through to the ledger. An operation on a bank first checks the bank's source and the
 * collaborators it needs, then presents a page or asks a provider to connect, handing the
 * coordinator over as delegate. Outcomes come back through the delegate methods: a success closes
 * the page and reloads the bank's accounts, a failure closes it and shows an alert.
 * rebindAccounts_ and plaidHandler_ carry the state from opening Link to its result, so they must
 * be set before the page is shown. Queued work holds the coordinator weakly and does nothing once
 * it is gone.
 */
#include "app/features/banking/flow/OBConnectionsCoordinator.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/features/banking/saltedge/OBBanksMigrationViewModel.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/features/banking/saltedge/OBSaltedgeReconnectViewModel.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Direct and partner connections both count as Salt Edge. A null bank gives false, so callers use
// this as their null check too.
bool isSaltedge(const std::shared_ptr<banking::OBBank>& bank) {
    return bank && (bank->source() == OBBankHelper::kSaltedge ||
                    bank->source() == OBBankHelper::kSaltedgePartners);
}

// False for a null bank as well, which lets callers dereference the bank after a true answer.
bool isPlaid(const std::shared_ptr<banking::OBBank>& bank) {
    return bank && bank->source() == OBBankHelper::kPlaid;
}

// On the main thread the work runs before this returns, so two calls in a row keep their order
// there. From another thread it is queued and the caller goes on without waiting.
void onMain(std::function<void()> work) {
    if (fnd::isMainThread()) {
        work();
    } else {
        fnd::DispatchQueue::main().async(std::move(work));
    }
}

}  // namespace

// The members are functions rather than stored values, so the profile and ledger are looked up at
// each use and a profile opened later is picked up without making a new coordinator.
OBConnectionsCoordinator::Environment OBConnectionsCoordinator::Environment::standard() {
    Environment environment;
    environment.openProfile = [] {
        const auto accounts = AccountDataProvider::sharedProvider();
        // An account of another type casts to null, which the operations treat like no open
        // profile.
        return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
    };
    environment.balanceLogic = []() -> std::shared_ptr<BalanceLogic> {
        // With no provider for an open profile there is no balance logic; reloadBank and
        // boundPlaidBank check for that null.
        const auto database = ModelEnvironment::shared()->openProfileProvider();
        return database ? database->getLogic<BalanceLogic>() : nullptr;
    };
    environment.transactionsDelegate = []() -> std::shared_ptr<OBTransactionsDelegate> {
        return nullptr;
    };
    environment.apiClient = [] { return OVOrvaneCloudService::sharedInstance().apiClient(); };
    return environment;
}

std::shared_ptr<OBConnectionsCoordinator> OBConnectionsCoordinator::initWithWindow(
    std::shared_ptr<ui::Window> window,
    std::shared_ptr<OBConfigurationManager> obConfigurationManager, Environment environment) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required:
    // the operations call shared_from_this to pass the coordinator on as a delegate.
    return std::shared_ptr<OBConnectionsCoordinator>(new OBConnectionsCoordinator(
        std::move(window), std::move(obConfigurationManager), std::move(environment)));
}

OBConnectionsCoordinator::OBConnectionsCoordinator(
    std::shared_ptr<ui::Window> window,
    std::shared_ptr<OBConfigurationManager> obConfigurationManager, Environment environment)
    : BaseCoordinatorImpl(nullptr),
      window_(std::move(window)),
      obConfigurationManager_(std::move(obConfigurationManager)),
      environment_(std::move(environment)) {}

// Read from the manager at every call, so a router replaced or removed on the manager takes effect
// at once.
std::shared_ptr<OBCommonProvidersLogic> OBConnectionsCoordinator::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

// The provider is chosen by the bank's source alone. Null covers a missing bank, a missing router
// and a source the router has no provider for, and callers stop on it.
std::shared_ptr<OBBankProviderProtocol> OBConnectionsCoordinator::providerFor(
    const BankPtr& bank) const {
    const auto logic = router();
    return logic && bank ? logic->providerForBankSourceWithSource(bank->source()) : nullptr;
}

// Null without a window or a root, which makes present and showErrorAlert do nothing. If the root
// presents A and A presents B, the answer is A.
std::shared_ptr<ui::ViewController> OBConnectionsCoordinator::topController() const {
    const auto root = window_ ? window_->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    const auto presented = root->presentedViewController();
    return presented ? presented : root;
}

// MARK: Presenting

void OBConnectionsCoordinator::present(const std::shared_ptr<ui::ViewController>& screen,
                                       ui::ModalPresentationStyle style) {
    const auto top = topController();
    if (!top)
        return;
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->view()->setBackgroundColor(cg::Color::white());
    navigation->view()->setTintColor(cg::Color::black());
    // The tablet branch ignores the style that was asked for; the bar's visibility further down
    // still goes by it.
    if (ui::Environment::current().isPad()) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setPreferredContentSize({375, 568});
    } else {
        navigation->setModalPresentationStyle(style);
    }
    // The system version is 14 or later here: the page cannot be swiped away.
    navigation->setModalInPresentation(true);
    // Tests the requested style, not the one set above: a page asked for as full screen keeps its
    // bar on a tablet, although it is shown there as a form sheet.
    if (style != ui::ModalPresentationStyle::FullScreen)
        navigation->setNavigationBarHidden(true, false);
    // The completion runs after the presentation, when the page may already have been dismissed,
    // so it must not keep the navigation controller alive.
    std::weak_ptr<ui::NavigationController> weak = navigation;
    top->presentViewController(navigation, true, [weak] {
        const auto shown = weak.lock();
        if (!shown)
            return;
        const auto& bar = shown->navigationBar();
        bar->setBarTintColor(cg::Color::white());
        bar->setTintColor(cg::Color::black());
        // The attributes are copied, changed in colour only and set back, so the title's other
        // attributes, such as its font, survive.
        fnd::TextAttributes title = bar->titleTextAttributes();
        title.foregroundColor = cg::Color::black().rgba();
        bar->setTitleTextAttributes(title);
    });
}

// Common end of the refresh, reconnect, rebind and migration flows: they differ only in the view
// model they pass in.
void OBConnectionsCoordinator::showSaltedgePage(
    const std::shared_ptr<OBSaltedgeBaseLoginViewModel>& model) {
    auto page = std::dynamic_pointer_cast<OBSaltedgeLoginViewController>(
        ControllerRegistry::instantiate(OBSaltedgeLoginViewController::kStoryboardIdentifier));
    // Covers both a scene that could not be made and one of another class.
    if (!page)
        return;
    page->setIgnoreAppearance(true);
    // Page and model are tied together in both directions before the page is presented, so neither
    // has to cope with a missing partner once it is on screen.
    page->setViewModel(model);
    model->setLoginViewModelUIDelegate(page);
    present(page, ui::ModalPresentationStyle::FullScreen);
}

// Does not touch rebindAccounts_ or plaidHandler_: the caller sets what the result of this Link
// session should lead to before calling.
void OBConnectionsCoordinator::showLink(const std::string& linkToken) {
    auto model = std::make_shared<banking::OBPlaidLoginViewModel>(linkToken);
    auto page = ui::create<banking::OBPlaidLoginViewController>();
    // The model reports back through didExit, didConnect and didFail.
    model->setDelegate(shared_from_this());
    page->setViewModel(model);
    present(page, ui::ModalPresentationStyle::FormSheet);
}

// The presented controller is looked up when the work runs, not when it is requested, so a page
// that has gone in the meantime is simply not dismissed. Calling this with nothing on screen is
// harmless.
void OBConnectionsCoordinator::closePage() {
    onMain([weak = std::weak_ptr<OBConnectionsCoordinator>(weak_from_this())] {
        const auto self = weak.lock();
        const auto root = self && self->window_ ? self->window_->rootViewController() : nullptr;
        if (root && root->presentedViewController())
            root->dismissViewControllerAnimated(true, nullptr);
    });
}

void OBConnectionsCoordinator::showErrorAlert(const fnd::Error& error) {
    const auto top = topController();
    if (!top)
        return;
    // The single button has no handler: the alert only informs, and no flow continues from it.
    auto model = OVAlertModel::errorAlertWithError(error);
    model->addAction(OVAlertAction::actionWithTitle(
        LocalizationServiceFacade::localizedStringForKey("OkButtonTitle"), OVAlertAction::Default,
        nullptr));
    UIViewControllerOVAlertModel::presentAlert(*top, model);
}

// MARK: Operations

void OBConnectionsCoordinator::connectBankWithBalance(const std::shared_ptr<Balance>& balance) {
    // Checked before the list is instantiated, so no screen is built when there is nowhere to
    // present it.
    if (!topController())
        return;
    auto list = std::dynamic_pointer_cast<OBBankListViewController>(
        ControllerRegistry::instantiate(kBankListIdentifier));
    if (!list)
        return;
    // The list is fully configured before it is presented, with the account it is to bind already
    // set.
    list->setObConfigurationManager(obConfigurationManager_);
    list->setMode(0);
    list->setBalance(balance);
    present(list, ui::ModalPresentationStyle::FullScreen);
}

void OBConnectionsCoordinator::refreshConnectionWithBank(
    const BankPtr& bank, const std::optional<std::string>& redirectUrl) {
    // A missing URL and an empty one are treated alike. Plaid banks are turned away because they
    // are refreshed with a link token instead. No open profile is required, since this view model
    // is not given the ledger.
    if (!redirectUrl || redirectUrl->empty() || !isSaltedge(bank))
        return;
    const auto provider = providerFor(bank);
    if (!provider)
        return;
    showSaltedgePage(std::make_shared<OBSaltedgeRefreshConnectionViewModel>(
        bank, *redirectUrl, obConfigurationManager_, provider, shared_from_this()));
}

void OBConnectionsCoordinator::refreshConnectionWithBankLinkToken(const BankPtr& bank,
                                                                  const std::string& linkToken) {
    if (!isPlaid(bank))
        return;
    // Clears a value left by an earlier flow; the flag is not reset after a success, so each path
    // that leads to Link sets it anew. Left true, an update would load the account list and rebind
    // before reloading.
    rebindAccounts_ = false;
    showLink(linkToken);
}

// The two sources take different routes. Salt Edge gets a page whose view model is handed the
// ledger; for Plaid the provider starts a connection, and the rebind happens here once success is
// reported. A bank of another source is ignored.
void OBConnectionsCoordinator::rebindAccountsWithBank(const BankPtr& bank) {
    if (isSaltedge(bank)) {
        const auto profile = environment_.openProfile();
        const auto provider = providerFor(bank);
        if (!profile || !provider)
            return;
        // Only the profile and the provider are required; the balance logic and the delegate are
        // passed on as the environment returns them.
        OBSaltedgeExistingConnectionViewModel::Ledger ledger{environment_.balanceLogic(), profile,
                                                             environment_.transactionsDelegate()};
        showSaltedgePage(std::make_shared<OBSaltedgeRebindAccountViewModel>(
            ledger, bank, obConfigurationManager_, provider, shared_from_this()));
        return;
    }
    if (isPlaid(bank)) {
        const auto logic = router();
        const auto plaid =
            logic ? logic->providerForBankSourceWithSource(OBBankHelper::kPlaid) : nullptr;
        if (!plaid)
            return;
        // Set before the provider is called, so that an answer arriving during the call already
        // finds it.
        rebindAccounts_ = true;
        plaid->connectBankWithBank(bank, shared_from_this());
    }
}

// Needs the same things as the Salt Edge branch of the rebind and differs in the view model only.
void OBConnectionsCoordinator::reconnectWithBank(const BankPtr& bank) {
    if (!isSaltedge(bank))
        return;
    const auto profile = environment_.openProfile();
    const auto provider = providerFor(bank);
    if (!profile || !provider)
        return;
    OBSaltedgeExistingConnectionViewModel::Ledger ledger{environment_.balanceLogic(), profile,
                                                         environment_.transactionsDelegate()};
    showSaltedgePage(std::make_shared<OBSaltedgeReconnectViewModel>(
        ledger, bank, obConfigurationManager_, provider, shared_from_this()));
}

void OBConnectionsCoordinator::migrateBankFromBank(const BankPtr& fromBank, const BankPtr& toBank) {
    // Only the target has to be a Salt Edge bank, and the provider is the target's; the bank being
    // left is passed to the view model as it is.
    if (!isSaltedge(toBank))
        return;
    const auto provider = providerFor(toBank);
    const auto profile = environment_.openProfile();
    if (!provider || !profile)
        return;
    auto list = std::make_shared<OBConnectionListController>(
        std::vector<OBConnectionListController::ServicePtr>{
            std::make_shared<OBSaltEdgeServiceProvider>(environment_.apiClient())});
    OBSaltedgeExistingConnectionViewModel::Ledger ledger{environment_.balanceLogic(), profile,
                                                         environment_.transactionsDelegate()};
    // Built before the check and kept alive by the completion, so the page opens for the banks
    // given here even if the check takes a while.
    auto model = std::make_shared<OBBanksMigrationViewModel>(
        ledger, fromBank, toBank, list, obConfigurationManager_, provider, shared_from_this());
    auto checker = std::make_shared<OBAvailabilityChecker>();
    checker->setObConfigurationManager(obConfigurationManager_);
    checker->setActivityManager(&ActivityManager::sharedInstance());
    checker->setPresentingController(topController());
    // The completion opens the migration page itself, so the checker is not asked to create a
    // connection.
    checker->setNeedsCreateConnection(false);
    checker->setBank(toBank);
    // Stored because the check outlives this call; a local pointer would let go of the checker
    // while its screens are still up.
    obAvailabilityChecker_ = checker;
    // The coordinator owns the checker and the checker is given the completion, so a strong
    // capture could tie them into a cycle.
    std::weak_ptr<OBConnectionsCoordinator> weak = weak_from_this();
    checker->checkRequirements(
        OnlineBankingRequirementAccount | OnlineBankingRequirementServiceProvider,
        [weak, model](bool result, bool, const std::optional<fnd::Error>& error,
                      const std::optional<std::string>&) {
            const auto self = weak.lock();
            if (!self)
                return;
            // A false result without an error, as after a cancel, shows nothing and only releases
            // the checker.
            if (result) {
                self->showSaltedgePage(model);
            } else if (error) {
                // Asked for again instead of reusing the controller given to the checker, since
                // what is on top may have changed during the check.
                if (const auto top = self->topController()) {
                    UIViewControllerOVAlertModel::presentAlert(
                        *top,
                        OVAlertModel::alertWithTitle(std::string(), error->localizedDescription(),
                                                     OVAlertModel::Alert));
                }
            }
            // Let go of the checker on a later turn: it is the caller of this completion.
            fnd::DispatchQueue::main().async([weak] {
                if (const auto again = weak.lock())
                    again->obAvailabilityChecker_.reset();
            });
        });
}

// MARK: The providers' answers

void OBConnectionsCoordinator::openPlaidWithLinkToken(const std::string& linkToken,
                                                      PlaidLinkCompletion completion) {
    std::weak_ptr<OBConnectionsCoordinator> weak = weak_from_this();
    // Queued even when called on the main thread, so the provider's own call returns before any
    // page appears.
    fnd::DispatchQueue::main().async([weak, linkToken, completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self)
            return;
        // A connection opened for a provider is rebound on success. Both fields are set before
        // Link is shown, so didConnect finds the handler.
        self->rebindAccounts_ = true;
        self->plaidHandler_ = completion;
        self->showLink(linkToken);
    });
}

// Finds the connected bank by its code, first in the Plaid provider's cache and then among the
// ledger's accounts, and goes on with a rebind or a plain reload.
void OBConnectionsCoordinator::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
    closePage();
    std::weak_ptr<OBConnectionsCoordinator> weak = weak_from_this();
    // Copied out so the queued work does not depend on the connection object. A missing connection
    // or code becomes an empty code, for which boundPlaidBank finds nothing.
    const std::string code =
        connection && connection->bankCode ? *connection->bankCode : std::string();
    onMain([weak, code] {
        const auto self = weak.lock();
        const auto logic = self ? self->router() : nullptr;
        const auto plaid =
            logic ? logic->providerForBankSourceWithSource(OBBankHelper::kPlaid) : nullptr;
        auto bank = plaid ? plaid->searchBankFromCacheWithBankCode(code) : nullptr;
        // The institutions' list is loaded only by the bank list: a bank connected from the
        // connect screen, or reconnected from an error's alert, is known by the ledger accounts
        // bound to it.
        if (!bank && self && plaid)
            bank = self->boundPlaidBank(code);
        if (!bank)
            return;
        // Read on the main thread, where the operations set it.
        if (self->rebindAccounts_) {
            self->rebindThenReload(bank);
        } else {
            self->reloadBank(bank);
        }
    });
}

// Takes fresh accounts from the provider, clears the bank's errors, rebinds the ledger accounts
// and only then reloads. The reload has to come last because it should run with the new
// identifiers.
void OBConnectionsCoordinator::rebindThenReload(const BankPtr& bank) {
    const auto provider = providerFor(bank);
    if (!provider)
        return;
    std::weak_ptr<OBConnectionsCoordinator> weak = weak_from_this();
    provider->loadAccountsWithBank(
        bank, false, [weak, bank](const auto& accounts, const std::optional<fnd::Error>& error) {
            // The ledger is written on the main queue, as every screen's is.
            fnd::DispatchQueue::main().async([weak, bank, accounts, error] {
                const auto self = weak.lock();
                if (!self)
                    return;
                // Stops before the ledger is touched, so the old identifiers, cursors and stored
                // errors stay as they were.
                if (error) {
                    OV_OB_LOG_ERROR("RebindAccountsViewModel: Load accounts for rebind error: " +
                                    error->localizedDescription());
                    return;
                }
                // Only an absent list stops here. An empty one goes on through the rebind and the
                // reload.
                if (!accounts) {
                    OV_OB_LOG_ERROR("RebindAccountsViewModel: Accounts list is nil!");
                    return;
                }
                if (const auto errors = self->obConfigurationManager_
                                            ? self->obConfigurationManager_->errorStorage()
                                            : nullptr) {
                    errors->clearErrorForBank(*bank);
                }
                if (const auto ledger = self->environment_.balanceLogic()) {
                    // The accounts are copied into a vector of the general object type that this
                    // call takes; the objects themselves are shared, not cloned.
                    ledger->rebindAccounts(
                        std::vector<fnd::ObjectPtr>(accounts->begin(), accounts->end()),
                        bank->bankCode());
                }
                self->reloadBank(bank);
            });
        });
}

// Returns the first match in the ledger's order. Null accounts and accounts without an online
// account are passed over.
OBConnectionsCoordinator::BankPtr OBConnectionsCoordinator::boundPlaidBank(
    const std::string& bankCode) const {
    const auto ledger = environment_.balanceLogic();
    if (!ledger || bankCode.empty())
        return nullptr;
    for (const auto& account : ledger->arrayAllAccountsForBank(bankCode)) {
        const OBAccount* online = account ? account->onlineBankAccount() : nullptr;
        auto bank = online ? std::dynamic_pointer_cast<banking::OBBank>(online->bank()) : nullptr;
        // The lookup goes by code alone, so the source is checked to keep out a bank of another
        // provider.
        if (bank && bank->source() == OBBankHelper::kPlaid)
            return bank;
    }
    return nullptr;
}

// Reloads all the accounts of the bank in one call. The ledger and router are checked first, so no
// cursor is emptied unless the load can follow.
void OBConnectionsCoordinator::reloadBank(const BankPtr& bank) {
    const auto ledger = environment_.balanceLogic();
    const auto logic = router();
    if (!ledger || !logic)
        return;
    auto accounts = ledger->arrayAllAccountsForBank(bank->bankCode());
    // The sync starts over: the cursors are emptied here, and the load stores new ones with its
    // imports.
    for (const auto& account : accounts)
        account->setCursor("");
    // Gets the very accounts whose cursors were just emptied, so the load sees the reset without a
    // save in between.
    logic->loadTransactionsForBalances(accounts, environment_.openProfile(), false, false,
                                       environment_.transactionsDelegate());
}

void OBConnectionsCoordinator::failedCreateConnectionWithError(const fnd::Error& error) {
    // The user would otherwise face a Link page that never ends: it closes, and the error shows
    // over what is left.
    std::weak_ptr<OBConnectionsCoordinator> weak = weak_from_this();
    onMain([weak, error] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto root = self->window_ ? self->window_->rootViewController() : nullptr;
        if (root && root->presentedViewController()) {
            // The alert waits for the dismissal to finish. Shown earlier, topController would
            // still return the closing page and the alert would go down with it.
            root->dismissViewControllerAnimated(true, [weak, error] {
                if (const auto again = weak.lock())
                    again->showErrorAlert(error);
            });
        } else {
            self->showErrorAlert(error);
        }
    });
}

// Dismisses directly, without the hop that closePage makes, so it has to be called on the main
// thread.
void OBConnectionsCoordinator::loginViewControllerDidCancel() {
    const auto root = window_ ? window_->rootViewController() : nullptr;
    if (root && root->presentedViewController())
        root->dismissViewControllerAnimated(true, nullptr);
}

void OBConnectionsCoordinator::didExit(banking::OBPlaidLoginViewModel&) {
    // Dropped first, so a connect that still arrives from this session is not handed to the
    // provider.
    plaidHandler_ = nullptr;
    closePage();
}

void OBConnectionsCoordinator::didConnect(banking::OBPlaidLoginViewModel&,
                                          const std::string& publicToken,
                                          const std::string& institutionId,
                                          const std::string& institutionName,
                                          const std::vector<std::string>& accountIds) {
    // In update mode no provider waits for the token, so the page just closes. With a handler the
    // page stays up until the provider reports success or failure.
    if (!plaidHandler_) {
        closePage();
        return;
    }
    std::vector<fnd::Value> ids;
    for (const auto& id : accountIds)
        ids.emplace_back(id);
    // Kept: the provider reports the connection later.
    const auto handler = plaidHandler_;
    // Called through a local copy: the handler may cause plaidHandler_ to be replaced or cleared
    // while it runs, which would otherwise destroy the function being executed.
    handler(publicToken, institutionId, institutionName, ids);
}

void OBConnectionsCoordinator::didFail(banking::OBPlaidLoginViewModel&,
                                       const std::optional<fnd::Error>& error) {
    // Reported as a failed connection (an empty error when Link gave none): the page closes and
    // the error shows.
    failedCreateConnectionWithError(error.value_or(fnd::Error("", 0)));
}

}  // namespace orv
