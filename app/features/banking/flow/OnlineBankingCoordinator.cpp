/*
 * Runs a bank-connection flow as a series of requirements: an account, a service provider and a
 * bank connection. Starting stores the requirement set. From then on each check either clears its
 * bit and moves to the next step, or shows the screen or provider call that can meet it. Banking
 * providers and login pages answer through callbacks, which remove the connection requirement,
 * show an alert or cancel. Finishing and cancelling share the ended_ flag, so the first one wins
 * and late answers are dropped. While bankProviderStarted_ is set, an empty requirement set hands
 * control back to the Link page and does not finish the flow.
 */
#include "app/features/banking/flow/OnlineBankingCoordinator.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIUsedRequest.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/banking/flow/OnlineBankingRequirementsIndicatorView.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

using namespace online_banking_requirements;

// A function-local static is built on first use, so a maker can be registered from any
// initialisation order. Until one is set it is empty, and signIn() checks for that before calling
// it.
OnlineBankingSignIn::Maker& signInMaker() {
    static OnlineBankingSignIn::Maker maker;
    return maker;
}

OnlineBankingCoordinator::NavigationDelegateMaker& navigationDelegateMaker() {
    static OnlineBankingCoordinator::NavigationDelegateMaker maker;
    return maker;
}

std::string localized(const char* key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// False as well for errors that OBPartnersProviderError does not recognise, so callers can pass in
// whatever error they received.
bool isProviderError(const fnd::Error& error, OBPartnersProviderError::Case errorCase) {
    const auto known = OBPartnersProviderError::fromError(error);
    return known && known->errorCase() == errorCase;
}

}  // namespace

void OnlineBankingSignIn::setMaker(Maker maker) {
    signInMaker() = std::move(maker);
}
OnlineBankingSignIn::Maker OnlineBankingSignIn::maker() {
    return signInMaker();
}

void OnlineBankingCoordinator::setNavigationDelegateMaker(NavigationDelegateMaker maker) {
    navigationDelegateMaker() = std::move(maker);
}

// Wraps the sign-in object in three functions that look it up anew at each call, so the answers
// follow a login or an email verification that happens during the flow. The lambdas hold it
// weakly; a null or expired object gives not ready and an empty email.
OnlineBankingCoordinator::AccountSession OnlineBankingCoordinator::AccountSession::of(
    const std::shared_ptr<OVCAuth>& ovcAuth) {
    std::weak_ptr<OVCAuth> weak = ovcAuth;
    AccountSession session;
    session.isReady = [weak] {
        const auto auth = weak.lock();
        // Being logged in is not enough: the user must exist and have a verified email before the
        // account step counts as met.
        if (!auth || !auth->isLoggedIn())
            return false;
        const auto user = auth->user();
        return user && user->isEmailVerified();
    };
    session.email = [weak] {
        const auto auth = weak.lock();
        const auto user = auth ? auth->user() : nullptr;
        return user ? user->email().value_or("") : std::string();
    };
    // With no sign-in object left, requests go through the shared cloud service's client. An
    // existing object's client is returned as it is, even when null, which is why
    // checkServiceProvider() tests the result.
    session.apiClient = [weak]() -> std::shared_ptr<OVAPIClientProtocol> {
        if (const auto auth = weak.lock())
            return auth->apiClient();
        return OVOrvaneCloudService::sharedInstance().apiClient();
    };
    return session;
}

// Hands out a shared_ptr because the callbacks below depend on weak_from_this() and
// shared_from_this(), which need shared ownership.
std::shared_ptr<OnlineBankingCoordinator>
OnlineBankingCoordinator::initWithPresentingViewController(
    std::shared_ptr<ui::ViewController> presentingViewController, std::shared_ptr<OVCAuth> ovcAuth,
    std::shared_ptr<OBConfigurationManager> obConfigurationManager,
    ActivityManager* activityManager,
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics) {
    std::shared_ptr<OnlineBankingCoordinator> coordinator(new OnlineBankingCoordinator());
    coordinator->presentingViewController_ = std::move(presentingViewController);
    // Must come before the move on the next line, which leaves ovcAuth null; a session built after
    // it would report not ready for good.
    coordinator->session_ = AccountSession::of(ovcAuth);
    coordinator->ovcAuth_ = std::move(ovcAuth);
    coordinator->obConfigurationManager_ = std::move(obConfigurationManager);
    coordinator->activityManager_ = activityManager;
    coordinator->analytics_ = std::move(analytics);
    return coordinator;
}

// The redirect observer captures the Link model and not this object, so it would stay registered
// after the coordinator is gone unless it is removed here.
OnlineBankingCoordinator::~OnlineBankingCoordinator() {
    stopObservingRedirects();
}

std::shared_ptr<OBCommonProvidersLogic> OnlineBankingCoordinator::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

// Looked up at each call and not cached, because bank_ can change when the user picks an
// institution inside Link. Null without a configuration manager, a router or a bank, so callers
// have to test it.
std::shared_ptr<OBBankProviderProtocol> OnlineBankingCoordinator::provider() const {
    const auto logic = router();
    return logic && bank_ ? logic->providerForBankSourceWithSource(bank_->source()) : nullptr;
}

// An openProfile_ function, when set, decides alone, even if it returns null. Otherwise the last
// account is used, provided it really is a UserAccount; another type gives null.
std::shared_ptr<UserAccount> OnlineBankingCoordinator::openProfile() const {
    if (openProfile_)
        return openProfile_();
    const auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

// Queues the work for a later main-queue turn, even when called from the main thread. The weak
// pointer means waiting work does not prolong the coordinator's life: if it has gone by then, the
// work is skipped. While the work runs, the locked pointer keeps it alive. It does not look at
// ended_, so the work has to.
void OnlineBankingCoordinator::onMain(std::function<void(OnlineBankingCoordinator&)> work) {
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    });
}

// Reports are dropped silently once the data source is gone; the flow does not depend on them.
void OnlineBankingCoordinator::analytics(
    const std::function<void(OVAnalyticSystemConnectOnlineBankingDataSource&)>& call) {
    if (const auto source = analytics_.lock())
        call(*source);
}

void OnlineBankingCoordinator::showWaitView() {
    if (activityManager_)
        activityManager_->showWaitView();
}

void OnlineBankingCoordinator::hideWaitView() {
    if (activityManager_)
        activityManager_->hideWaitView();
}

// MARK: Steps

void OnlineBankingCoordinator::startWithRequirements(OnlineBankingRequirements requirements) {
    // Cleared first, so that an empty set leads to finish() and not back to a Link page from
    // earlier.
    bankProviderStarted_ = false;
    requirements_ = normalized(requirements);
    const OnlineBankingRequirements step = nextStep(requirements_);
    if (step == 0) {
        finish();
        return;
    }
    checkStep(step);
}

void OnlineBankingCoordinator::checkStep(OnlineBankingRequirements step) {
    if (step == OnlineBankingRequirementAccount) {
        checkAccount();
    } else if (step == OnlineBankingRequirementServiceProvider) {
        checkServiceProvider();
    } else {
        checkBankConnection();
    }
}

// Used both for the regular account step and after an institution is picked in Link. The delegate
// is told here when the account was ready already; when it was not, the sign-in's finished handler
// tells it later, so it hears about the account on either path.
void OnlineBankingCoordinator::checkAccount() {
    const bool met = session_.isReady && session_.isReady();
    if (met) {
        analytics([](auto& source) { source.orvaneAccountRequiredWithType(kAccountAlreadyMet); });
        if (const auto owner = delegate())
            owner->onlineBankingCoordinator(*this, OnlineBankingRequirementAccount);
    }
    afterCheck(OnlineBankingRequirementAccount, met);
}

// The server is asked only for banks of the Salt Edge partners source. For other sources the
// requirement counts as met at once, without a request.
void OnlineBankingCoordinator::checkServiceProvider() {
    // With no bank chosen the source reads as 0, and the comparison below then decides the step
    // like it does for a real bank.
    const int64_t source = bank_ ? bank_->source() : 0;
    if (source != OBBankHelper::kSaltedgePartners) {
        afterCheck(OnlineBankingRequirementServiceProvider, true);
        return;
    }
    const auto client = session_.apiClient ? session_.apiClient() : nullptr;
    if (!client) {
        showNotConfigured();
        return;
    }
    // Shown only after the client check, so the early return above leaves no wait view behind.
    showWaitView();
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    client->sendRequest(
        std::make_shared<OVOnlineBankingAPIUsedRequest>(kUsedProvider),
        [weak](const std::shared_ptr<OVAPIResponse>& response) {
            fnd::DispatchQueue::main().async([weak, response] {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->hideWaitView();
                // The outcome on a later turn, after the wait view went.
                self->onMain([response](OnlineBankingCoordinator& flow) {
                    const auto used =
                        std::dynamic_pointer_cast<OVOnlineBankingAPIUsedResponse>(response);
                    // A failure that carries an error ends in an alert. A null response, one of
                    // another type, or a failure without an error falls through to afterCheck() as
                    // not met, which shows the provider screen.
                    if (used && used->isFailed() && used->error()) {
                        flow.showErrorAlert(*used->error());
                        return;
                    }
                    flow.afterCheck(OnlineBankingRequirementServiceProvider,
                                    used && !used->isFailed() && used->used());
                });
            });
        });
}

// Decides between three outcomes: connect afresh, accept the stored state, or ask the provider to
// renew. For example, a connected bank whose delegate wants no renewal is met at once, while an
// unconnected one that is not Plaid goes straight to connecting.
void OnlineBankingCoordinator::checkBankConnection() {
    const auto bankProvider = provider();
    const auto profile = openProfile();
    // Needs the provider, the open profile and the bank together; if one is missing the bank
    // counts as not connected.
    const bool connected =
        bankProvider && profile && bank_ && bankProvider->isBankConnectedForBank(bank_, profile);
    // A Plaid bank goes on even when the profile shows no connection, because the renewal below
    // accepts whatever connection the provider can fetch.
    const bool plaid = bank_ && bank_->source() == OBBankHelper::kPlaid;
    if (!connected && !plaid) {
        afterCheck(OnlineBankingRequirementBankConnection, false);
        return;
    }
    const auto owner = delegate();
    // Without a delegate, or without its wish to renew, the stored state stands: an unconnected
    // Plaid bank then arrives here as not met and is connected anew.
    if (!owner || !owner->onlineBankingCoordinatorNeedsRenewConnection(*this) || !bankProvider) {
        afterCheck(OnlineBankingRequirementBankConnection, connected);
        return;
    }
    renewConnection(bankProvider);
}

// Fetches the connection from the provider and settles the step by what comes back. The request
// starts on a background queue, while flow state is touched again only after the hop to the main
// queue.
void OnlineBankingCoordinator::renewConnection(
    const std::shared_ptr<OBBankProviderProtocol>& bankProvider) {
    // Read before the fetch, so the comparison later uses the identifier known when the renewal
    // began.
    const std::optional<std::string> storedId = bankProvider->connectionWithBank(bank_);
    showWaitView();
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    // Captured by value so that the background block does not read the bank_ member, which the
    // main queue may replace.
    const auto bank = bank_;
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([weak, bankProvider, bank, storedId] {
            bankProvider->fetchConnectionWithBank(
                bank, 0,
                [weak, storedId](const OBBankProviderProtocol::ConnectionPtr& connection,
                                 const std::optional<fnd::Error>& error) {
                    // The provider answers on a queue of its own; the flow goes on on the main one.
                    fnd::DispatchQueue::main().async([weak, storedId, connection, error] {
                        const auto self = weak.lock();
                        // The flow may have been cancelled while the fetch ran; its answer must
                        // not bring up another screen.
                        if (!self || self->ended_)
                            return;
                        self->hideWaitView();
                        if (error &&
                            isProviderError(*error,
                                            OBPartnersProviderError::Case::connectionInactive)) {
                            // The provider's reconnect answers this flow like a connect would (a
                            // page, a connection or an error), so the step waits for it and does
                            // not connect as well.
                            if (const auto renewing = self->provider()) {
                                // The wait view was hidden just above, and reconnecting is a
                                // second wait. The callbacks that receive the provider's answer
                                // hide it again.
                                self->showWaitView();
                                renewing->reconnectBankWithBank(self->bank_,
                                                                self->shared_from_this());
                            } else {
                                self->showNotConfigured();
                            }
                            return;
                        }
                        const bool plaid =
                            self->bank_ && self->bank_->source() == OBBankHelper::kPlaid;
                        bool met = false;
                        if (plaid) {
                            // For Plaid the mere existence of a connection is enough; identifiers
                            // are not compared.
                            met = connection != nullptr;
                        } else {
                            // Other banks must return the connection that was stored. With "a1"
                            // stored, a fetched "a1" meets the step, while "b2", no connection, or
                            // nothing stored does not, and the bank is connected anew.
                            met = connection && storedId && connection->identifier == storedId;
                            if (met)
                                self->needsReselectAccounts_ = false;
                        }
                        // Reselecting is asked for only when the flow was given no balance. The
                        // flag waits until finish(), which passes it to the delegate. Errors other
                        // than an inactive connection also come through here, whenever they bring
                        // no matching connection.
                        if (!met)
                            self->needsReselectAccounts_ = self->balance_ == nullptr;
                        self->afterCheck(OnlineBankingRequirementBankConnection, met);
                    });
                });
        });
}

// The single point where a check's result turns into the next move. Results that arrive after the
// end are ignored.
void OnlineBankingCoordinator::afterCheck(OnlineBankingRequirements step, bool met) {
    if (ended_)
        return;
    if (!met) {
        showStep(step);
        return;
    }
    // Clears just this step's bit: a set of account and bank connection becomes bank connection
    // alone, and goOn() then checks that.
    currentSet() &= ~step;
    goOn();
}

// Takes the next open requirement, or closes the round when none is left. Since checks can call
// back into it through afterCheck(), several requirements that are already met are passed in one
// go without a screen.
void OnlineBankingCoordinator::goOn() {
    if (ended_)
        return;
    const OnlineBankingRequirements next = nextStep(currentSet());
    if (next != 0) {
        checkStep(next);
        return;
    }
    if (bankProviderStarted_) {
        // An institution picked inside Link met its requirements: Link goes on, and whatever
        // the flow showed over it goes.
        if (navigationController_ && navigationController_->presentedViewController()) {
            navigationController_->dismissViewControllerAnimated(true, nullptr);
        }
        return;
    }
    // Reached only when no requirement is open and no Link page is waiting to continue.
    finish();
}

// Shows what can meet an unmet step. The account and provider steps wait for the user's tap on
// continue; the bank connection has no explaining screen and starts the provider directly.
void OnlineBankingCoordinator::showStep(OnlineBankingRequirements step) {
    if (step == OnlineBankingRequirementAccount) {
        std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
        showRequirementsScreen(OnlineBankingRequirementAccount, OnlineBankingRequirementAccount,
                               [weak] {
                                   if (const auto self = weak.lock())
                                       self->signIn();
                               });
    } else if (step == OnlineBankingRequirementServiceProvider) {
        std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
        // The account is marked active together with the provider, while the explanation shown is
        // for the provider alone.
        showRequirementsScreen(
            OnlineBankingRequirementAccount | OnlineBankingRequirementServiceProvider,
            OnlineBankingRequirementServiceProvider, [weak] {
                if (const auto self = weak.lock())
                    self->continueWithProvider();
            });
    } else {
        connectBank();
    }
}

// The two sets do different jobs: active marks the requirements in the indicator, info chooses the
// ones explained. The screen replaces the navigation stack, so earlier step screens do not pile up
// beneath it.
void OnlineBankingCoordinator::showRequirementsScreen(OnlineBankingRequirements active,
                                                      OnlineBankingRequirements info,
                                                      std::function<void()> onContinue) {
    auto screen = ui::create<OnlineBankingRequirementsViewController>(
        std::string(OnlineBankingRequirementsViewController::kClassName));
    screen->setActiveRequirements(active);
    screen->setInfoRequirements(info);
    screen->setBankName(bank_ ? bank_->name() : std::string());
    // The session's email is read only for the provider explanation; the account screen does not
    // get a name.
    if (info & OnlineBankingRequirementServiceProvider) {
        screen->setAccountName(session_.email ? session_.email() : std::string());
    }
    screen->setContinueButtonTouchUpInsideHandler(std::move(onContinue));
    presentStepScreen(screen, true, ui::ModalPresentationStyle::FullScreen);
}

// Hosts a sign-in made by the registered maker inside an empty container, which is pushed on top
// of the requirements screen. Without a maker, or when it returns nothing, the flow ends through
// the not-configured alert.
void OnlineBankingCoordinator::signIn() {
    const auto maker = OnlineBankingSignIn::maker();
    if (!maker) {
        showNotConfigured();
        return;
    }
    auto container = ui::create<ui::ViewController>();
    auto indicator = ui::create<OnlineBankingRequirementsIndicatorView>(
        fnd::Rect(0, 0, OnlineBankingRequirementsIndicatorView::kCompactWidth,
                  OnlineBankingRequirementsIndicatorView::kCompactHeight));
    indicator->setCompactMode(true);
    indicator->setActiveRequirements(OnlineBankingRequirementAccount);
    container->navigationItem()->setTitleView(indicator);
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    // The handlers must exist before the child does, so they share this box, which is filled once
    // the maker returns. It holds the child weakly; a strong pointer would let the child keep
    // itself alive through its own handlers.
    auto child = std::make_shared<std::weak_ptr<OVCoordinator>>();
    OnlineBankingSignIn::Handlers handlers;
    handlers.finished = [weak, child](int64_t source) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A source of 1 is reported as signed up, and other values as signed in.
        self->analytics([source](auto& analytics) {
            analytics.orvaneAccountRequiredWithType(source == 1 ? kAccountSignedUp
                                                                : kAccountSignedIn);
        });
        // The locked pointer keeps the child alive while it is removed, since the call may be
        // coming from that very child.
        if (const auto made = child->lock())
            self->removeChildCoordinator(made);
        if (const auto owner = self->delegate()) {
            owner->onlineBankingCoordinator(*self, OnlineBankingRequirementAccount);
        }
        // The step is taken as met on the sign-in's word, without asking session_.isReady() again.
        self->afterCheck(OnlineBankingRequirementAccount, true);
    };
    handlers.cancelled = [weak, child] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto made = child->lock())
            self->removeChildCoordinator(made);
        // Leaving the sign-in gives up the whole flow and does not return to the requirements
        // screen.
        self->cancel();
    };
    auto signIn = maker(ovcAuth_, container, std::move(handlers));
    if (!signIn) {
        showNotConfigured();
        return;
    }
    *child = signIn;
    // Registered before start(), so the child is already owned if it reports back at once.
    addChildCoordinator(signIn);
    signIn->start();
    presentStepScreen(container, false, ui::ModalPresentationStyle::FullScreen);
}

// The delegate can decline a new connection, in which case the flow finishes as a success without
// contacting the provider. With no delegate, it connects.
void OnlineBankingCoordinator::continueWithProvider() {
    if (const auto owner = delegate();
        owner && !owner->onlineBankingCoordinatorNeedsCreateConnection(*this)) {
        finish();
        return;
    }
    analytics([](auto& source) { source.trustedProviderWithActionType(kProviderContinue); });
    // The service-provider requirement stays: it is checked again once the bank is connected.
    connectBank();
}

// Only starts the work. The provider answers later through this object, with a page to open, a
// Link token, a connection or an error, and each of those answers hides the wait view.
void OnlineBankingCoordinator::connectBank() {
    const auto bankProvider = provider();
    if (!bankProvider) {
        showNotConfigured();
        return;
    }
    showWaitView();
    bankProvider->connectBankWithBank(bank_, shared_from_this());
}

// MARK: Presenting

void OnlineBankingCoordinator::presentStepScreen(const std::shared_ptr<ui::ViewController>& screen,
                                                 bool replace, ui::ModalPresentationStyle style) {
    // A new button per screen, because the close action belongs to the screen's own navigation
    // item. The action holds the coordinator weakly, so a screen that is still around does not
    // keep the flow alive.
    auto close = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Stop);
    close->setImage(cg::Image::imageNamed("CloseIcon"));
    close->setTintColor(cg::Color::black());
    close->setAccessibilityIdentifier(kCloseIdentifier);
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    close->setAction([weak](ui::BarButtonItem&) {
        if (const auto self = weak.lock())
            self->cancel();
    });
    screen->navigationItem()->setLeftBarButtonItem(close);
    screen->navigationItem()->setHidesBackButton(true);
    screen->view()->setPreservesSuperviewLayoutMargins(true);

    // Once a navigation controller exists, style has no effect: the screen joins the current
    // stack, either as its only entry or on top. So the form sheet style asked for by the Link
    // page matters only when Link is the first screen.
    if (navigationController_) {
        if (replace) {
            navigationController_->setViewControllers({screen}, true);
        } else {
            navigationController_->pushViewController(screen, true);
        }
        return;
    }
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->view()->setBackgroundColor(cg::Color::white());
    // An iPad gets a form sheet of fixed size whatever the style asked for; other devices use the
    // style as given.
    if (ui::Environment::current().isPad()) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setPreferredContentSize({kSheetWidth, kSheetHeight});
    } else {
        navigation->setModalPresentationStyle(style);
    }
    // The system version is 14 or later here: the flow cannot be swiped away. (The light
    // interface style it asks for is the only one the stand-in draws.)
    navigation->setModalInPresentation(true);
    if (const auto& maker = navigationDelegateMaker()) {
        navigationDelegate_ = maker(navigation);
        navigation->setDelegate(navigationDelegate_);
    }
    const auto& bar = navigation->navigationBar();
    bar->setTintColor(cg::Color::black());
    bar->setTranslucent(false);
    bar->setBarTintColor(cg::Color::white());
    // Tests the requested style and not the one applied, so a full-screen step on an iPad keeps
    // its bar and close button although it appears as a sheet.
    if (style != ui::ModalPresentationStyle::FullScreen) {
        navigation->setNavigationBarHidden(true, false);
    }
    // Kept before the presenter is checked: without a presenter nothing appears, but later steps
    // still find this stack, and dismissFlow() sees that it is not presented.
    navigationController_ = navigation;
    if (!presentingViewController_)
        return;
    // A controller that already presents something cannot present a second one, so the flow goes
    // on top of what is showing.
    const auto presented = presentingViewController_->presentedViewController();
    const auto from = presented ? presented : presentingViewController_;
    from->presentViewController(navigation, true, nullptr);
    // The sheet's presentation controller exists once it is presented; its dismiss attempts
    // come here.
    if (const auto sheet = navigation->presentationController())
        sheet->setDelegate(weak_from_this());
}

// Accepting the alert cancels the flow, so an error shown here is final and offers no retry.
void OnlineBankingCoordinator::showErrorAlert(const fnd::Error& error) {
    auto model = OVAlertModel::errorAlertWithError(error);
    std::weak_ptr<OnlineBankingCoordinator> weak = weak_from_this();
    model->addAction(OVAlertAction::actionWithTitle(
        localized("OkButtonTitle"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            if (const auto self = weak.lock())
                self->cancel();
        }));
    // The flow's own navigation controller is preferred, since it covers the presenting one once
    // it is up.
    std::shared_ptr<ui::ViewController> presenter = navigationController_;
    if (!presenter)
        presenter = presentingViewController_;
    // With nothing to show the alert on, nobody could tap OK and the flow would hang; cancelling
    // gives the delegate its answer.
    if (!presenter) {
        cancel();
        return;
    }
    UIViewControllerOVAlertModel::presentAlert(*presenter, model);
}

void OnlineBankingCoordinator::showNotConfigured() {
    // Some callers arrive with the wait view still showing, and it must not stay over the alert.
    hideWaitView();
    showErrorAlert(OBPartnersProviderError::unknown(std::string(kNotConfiguredMessage)).error());
}

// MARK: Ending

void OnlineBankingCoordinator::dismissFlow(std::function<void()> then) {
    // Stopped before the animation, so a redirect that comes in during the dismissal no longer
    // reaches the Link page.
    stopObservingRedirects();
    const auto navigation = navigationController_;
    // Only a stack that is on screen has a dismissal to wait for. Otherwise the continuation runs
    // at once, so the delegate is told even when the flow ended without showing a screen.
    if (navigation && navigation->presentingViewController()) {
        navigation->dismissViewControllerAnimated(true, std::move(then));
        return;
    }
    then();
}

// Runs after the dismissal and before the delegate is told.
void OnlineBankingCoordinator::ended() {
    // The Link page's model holds its delegate strongly: let go of this flow once it is over.
    if (const auto model = plaidViewModel_.lock())
        model->setDelegate(nullptr);
    // The completion came from the provider and may hold objects of its own; dropping it releases
    // them along with the flow.
    plaidHandler_ = nullptr;
}

// Ends the flow as a success. The delegate hears of it only after the screens have gone, so it can
// present something of its own straight away.
void OnlineBankingCoordinator::finish() {
    if (ended_)
        return;
    // Set before the dismissal starts, so a cancel or a late answer during the animation cannot
    // report a second ending.
    ended_ = true;
    const bool reselect = needsReselectAccounts_;
    needsReselectAccounts_ = false;
    // A strong pointer on purpose: the owner may let go of the coordinator during the animation,
    // and the continuation still needs it to report.
    auto self = shared_from_this();
    dismissFlow([self, reselect] {
        self->ended();
        if (const auto owner = self->delegate()) {
            owner->onlineBankingCoordinatorDidFinish(*self, reselect, self->selectedBankCode_);
        }
    });
}

// Ends the flow without a result, reporting first which step was given up. Shared by the close
// button, alerts, the sign-in and both login pages, so it may be called repeatedly; only the first
// call counts.
void OnlineBankingCoordinator::cancel() {
    if (ended_)
        return;
    ended_ = true;
    // Names the step the user stopped at. If no requirement is open, no cancellation is reported
    // to analytics.
    const OnlineBankingRequirements lowest = nextStep(currentSet());
    if (lowest == OnlineBankingRequirementAccount) {
        analytics([](auto& source) { source.orvaneAccountRequiredWithType(kAccountCancelled); });
    } else if (lowest == OnlineBankingRequirementServiceProvider) {
        analytics([](auto& source) { source.trustedProviderWithActionType(kProviderCancelled); });
    } else if (lowest == OnlineBankingRequirementBankConnection) {
        analytics([](auto& source) { source.bankAuthWithActionType(kBankCancelled); });
    }
    // Needed here because provider answers that arrive after the end return before hiding the wait
    // view themselves.
    hideWaitView();
    auto self = shared_from_this();
    dismissFlow([self] {
        self->ended();
        if (const auto owner = self->delegate())
            owner->onlineBankingCoordinatorDidCancel(*self);
    });
}

// MARK: The provider's answers

void OnlineBankingCoordinator::openUrlWithUrl(const std::string& url) {
    // Moves to the main queue first, as the provider may answer on another one. The ended_ test
    // sits inside the queued work, so it also catches a cancel made between the call and its turn.
    onMain([url](OnlineBankingCoordinator& self) {
        if (self.ended_)
            return;
        self.hideWaitView();
        auto page = std::dynamic_pointer_cast<OBSaltedgeLoginViewController>(
            ControllerRegistry::instantiate(OBSaltedgeLoginViewController::kStoryboardIdentifier));
        if (!page) {
            self.showNotConfigured();
            return;
        }
        page->setIgnoreAppearance(true);
        // The model gets the coordinator as its listener, so the page's result comes back through
        // the obLoginViewModel callbacks below.
        auto model = std::make_shared<OBSaltedgeLoginViewModel>(
            self.bank_, url, self.obConfigurationManager_, self.provider(),
            self.shared_from_this());
        model->setBalance(self.balance_);
        model->setLoginViewModelUIDelegate(page);
        // Attached last, when the balance and the UI delegate are already in place, so the page
        // receives a complete model.
        page->setViewModel(model);
        auto indicator = ui::create<OnlineBankingRequirementsIndicatorView>(
            fnd::Rect(0, 0, OnlineBankingRequirementsIndicatorView::kCompactWidth,
                      OnlineBankingRequirementsIndicatorView::kCompactHeight));
        indicator->setCompactMode(true);
        indicator->setActiveRequirements(OnlineBankingRequirementsAll);
        page->navigationItem()->setTitleView(indicator);
        self.presentStepScreen(page, true, ui::ModalPresentationStyle::FullScreen);
    });
}

void OnlineBankingCoordinator::openPlaidWithLinkToken(const std::string& linkToken,
                                                      PlaidLinkCompletion completion) {
    onMain([linkToken, completion = std::move(completion)](OnlineBankingCoordinator& self) {
        if (self.ended_)
            return;
        // Stored until the page reports: didConnect() passes the public token to this completion,
        // and the provider continues from there.
        self.plaidHandler_ = completion;
        auto model = std::make_shared<banking::OBPlaidLoginViewModel>(linkToken);
        self.hideWaitView();
        // From now on an empty requirement set means that Link may go on, not that the flow is
        // done. The callbacks for a connection, an exit or a failure clear it again.
        self.bankProviderStarted_ = true;
        auto page = ui::create<banking::OBPlaidLoginViewController>();
        model->setDelegate(self.shared_from_this());
        page->setViewModel(model);
        // Remembered so that ended() can reach the model and cut its strong link back to this
        // coordinator.
        self.plaidViewModel_ = model;
        // Pushed and not replaced, so screens already on the stack remain beneath the Link page.
        self.presentStepScreen(page, false, ui::ModalPresentationStyle::FormSheet);
        self.observeRedirects(model);
    });
}

void OnlineBankingCoordinator::observeRedirects(
    const std::weak_ptr<banking::OBPlaidLoginViewModel>& model) {
    // At most one observer is registered at a time; opening a second Link page moves the redirects
    // over to it.
    stopObservingRedirects();
    // From the Link page's opening until the flow ends: a bank's own sign-in sends the user back
    // through the redirect address, which goes to the Link page shown last.
    redirects_ = fnd::NotificationCenter::defaultCenter().addObserver(
        notifications::kPlaidRedirectURLNotification, [model](const fnd::Notification& note) {
            // A notification without a usable address is dropped before anything is queued.
            const std::string url = note.userInfo["RedirectURL"].stringOr("");
            if (url.empty())
                return;
            fnd::DispatchQueue::main().async([model, url] {
                // The model is held weakly, so a redirect that arrives after its page has gone
                // does nothing.
                if (const auto shown = model.lock())
                    shown->handleOAuthRedirectUrl(url);
            });
        });
}

void OnlineBankingCoordinator::stopObservingRedirects() {
    // Clearing the token makes repeated calls harmless; both dismissFlow() and the destructor come
    // through here.
    if (redirects_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(redirects_);
        redirects_ = nullptr;
    }
}

// The provider's report that the connection exists. With provider and bank connection open, only
// the provider requirement remains afterwards, so goOn() asks the server about it again before
// finishing.
void OnlineBankingCoordinator::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
    onMain([connection](OnlineBankingCoordinator& self) {
        if (self.ended_)
            return;
        // Passed to the delegate by finish(). Without a connection the code is emptied, so an
        // earlier value cannot be reported.
        self.selectedBankCode_ = connection ? connection->bankCode : std::nullopt;
        // Must be cleared before goOn(), which would otherwise return to the Link page and leave
        // the flow open.
        self.bankProviderStarted_ = false;
        self.hideWaitView();
        // Removed from requirements_ directly, since this belongs to the flow's main set and not
        // to the set started for a bank picked in Link.
        self.requirements_ &= ~OnlineBankingRequirementBankConnection;
        self.goOn();
    });
}

void OnlineBankingCoordinator::failedCreateConnectionWithError(const fnd::Error& error) {
    OV_OB_LOG_ERROR("OnlineBankingCoordinator: did call failedCreateConnection. Error: " +
                    error.localizedDescription());
    // The error is logged at once on the caller's queue, while state and alert wait for the main
    // one. After the end only the log entry remains.
    onMain([error](OnlineBankingCoordinator& self) {
        self.bankProviderStarted_ = false;
        if (self.ended_)
            return;
        self.hideWaitView();
        self.showErrorAlert(error);
    });
}

// MARK: The Salt Edge page

void OnlineBankingCoordinator::loginViewControllerDidCancel() {
    OV_OB_LOG_INFO("OnlineBankingCoordinator: did call loginViewControllerDidCancel");
    cancel();
}

// The page itself reports success here, so the step is cleared and the flow goes on in the same
// turn, without onMain(). If the flow has ended, goOn() stops it.
void OnlineBankingCoordinator::obLoginViewModelDidFinishCreateConnection(
    OBSaltedgeBaseLoginViewModel&) {
    analytics([](auto& source) { source.bankAuthWithActionType(kBankAuthorised); });
    currentSet() &= ~OnlineBankingRequirementBankConnection;
    goOn();
}

// Analytics hears of the failure even if the flow has ended by the time the alert would be shown.
void OnlineBankingCoordinator::obLoginViewModelDidFailCreateConnection(
    OBSaltedgeBaseLoginViewModel&, const fnd::Error& error) {
    OV_OB_LOG_ERROR("OnlineBankingCoordinator: did call didFailCreateConnection. Error: " +
                    error.localizedDescription());
    analytics([](auto& source) { source.bankAuthWithActionType(kBankPageFailed); });
    onMain([error](OnlineBankingCoordinator& self) {
        if (!self.ended_)
            self.showErrorAlert(error);
    });
}

// MARK: The Plaid Link page

void OnlineBankingCoordinator::didExit(banking::OBPlaidLoginViewModel&) {
    plaidHandler_ = nullptr;
    bankProviderStarted_ = false;
    cancel();
}

void OnlineBankingCoordinator::didConnect(banking::OBPlaidLoginViewModel&,
                                          const std::string& publicToken,
                                          const std::string& institutionId,
                                          const std::string& institutionName,
                                          const std::vector<std::string>& accountIds) {
    // Link's part is over, so the next empty requirement set may finish the flow. The flow itself
    // stays open until the provider reports.
    bankProviderStarted_ = false;
    // Without a completion nobody could exchange the public token, and no answer would ever come,
    // so the flow is cancelled.
    if (!plaidHandler_) {
        cancel();
        return;
    }
    // The completion takes generic values, so the account identifiers are wrapped one by one in
    // their original order.
    std::vector<fnd::Value> ids;
    ids.reserve(accountIds.size());
    for (const auto& id : accountIds)
        ids.emplace_back(id);
    // Kept: the provider goes on and reports the connection or its failure later.
    const auto handler = plaidHandler_;
    handler(publicToken, institutionId, institutionName, ids);
}

void OnlineBankingCoordinator::didFail(banking::OBPlaidLoginViewModel&,
                                       const std::optional<fnd::Error>& error) {
    bankProviderStarted_ = false;
    // Link may fail without giving an error; an empty one takes its place so that the log call has
    // something to read.
    const fnd::Error reported = error.value_or(fnd::Error("", 0));
    OV_OB_LOG_ERROR("OnlineBankingCoordinator: did call failedCreateConnection. Error: " +
                    reported.localizedDescription());
    // Unlike a provider failure, this shows no alert: the error goes to the log and the delegate
    // sees a cancel.
    cancel();
}

// Picking an institution inside Link starts a short round of its own, with the account as its only
// requirement. If the account is ready, goOn() finds nothing open and lets Link continue; if not,
// the account screen comes up.
void OnlineBankingCoordinator::didSelectInstitution(banking::OBPlaidLoginViewModel&,
                                                    const BankPtr& bank) {
    bankProviderStarted_ = true;
    // A missing bank leaves the earlier choice in place, so provider() can still find its match.
    if (bank)
        bank_ = bank;
    // Set afresh for each pick, because the previous round cleared the account bit.
    selectBankRequirements_ = OnlineBankingRequirementAccount;
    checkAccount();
}

}  // namespace orv
