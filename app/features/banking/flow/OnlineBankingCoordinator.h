#pragma once

// The connect flow of online banking for one bank: it takes the requested requirements one at a
// time, lowest first, checks whether each is met, shows the screen that lets the user meet it
// when it is not, and reports to its owner (OnlineBankingCoordinatorDelegate) once: finished or
// cancelled. Meeting the bank connection asks the bank's provider, through the router, to
// connect it; the provider answers through this flow (OBConnectionDelegate) by asking it to show
// the Salt Edge Connect page or the Plaid Link page, and by reporting the connection or an error.
//
// Threads: everything is done on the main thread. Provider answers that touch a screen, the wait
// view or the flow are taken onto the main queue; the renewal question is asked from a global
// queue of user-initiated priority.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/features/banking/flow/OnlineBankingRequirements.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewModel.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModelDelegate.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/ViewTypes.h"

namespace ui {
class NavigationController;
class NavigationControllerDelegate;
class ViewController;
}  // namespace ui

namespace orv {

class ActivityManager;
class Balance;
class OBBankProviderProtocol;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OVAPIClientProtocol;
class OVAnalyticSystemConnectOnlineBankingDataSource;
class OVCAuth;
class UserAccount;
namespace banking {
class OBBank;
}

// The embedded sign-in of the account step. The sign-in flow belongs to another feature: the
// program registers how it is made (over the account session, inside `container`), and the flow
// keeps the made coordinator as its child until one of the two handlers runs.
class OnlineBankingSignIn {
public:
    struct Handlers {
        // Signed in with a verified address; the source is 1 for a sign-up, 0 for a sign-in.
        std::function<void(int64_t authenticationSource)> finished;
        std::function<void()> cancelled;
    };
    using Maker = std::function<std::shared_ptr<OVCoordinator>(
        const std::shared_ptr<OVCAuth>& ovcAuth,
        const std::shared_ptr<ui::ViewController>& container, Handlers handlers)>;

    static void setMaker(Maker maker);
    static Maker maker();
};

class OnlineBankingCoordinator : public OVCoordinator,
                                 public OBConnectionDelegate,
                                 public OBSaltedgeLoginViewModelDelegate,
                                 public banking::OBPlaidLoginViewModelDelegate,
                                 public ui::AdaptivePresentationControllerDelegate,
                                 public std::enable_shared_from_this<OnlineBankingCoordinator> {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;

    // The analytics values of the connect funnel the flow reports.
    static constexpr uint64_t kAccountAlreadyMet = 0;
    static constexpr uint64_t kAccountSignedUp = 1;
    static constexpr uint64_t kAccountSignedIn = 2;
    static constexpr uint64_t kAccountCancelled = 3;
    static constexpr uint64_t kProviderContinue = 0;
    static constexpr uint64_t kProviderCancelled = 1;
    static constexpr uint64_t kBankAuthorised = 0;
    static constexpr uint64_t kBankPageFailed = 1;
    static constexpr uint64_t kBankCancelled = 2;

    static constexpr const char* kCloseIdentifier = "obflow.close";
    static constexpr const char* kUsedProvider = "SaltedgePartners";
    // The message of the error shown when the flow has no router or no provider for the bank.
    static constexpr const char* kNotConfiguredMessage = "Online banking is not configured";
    static constexpr double kSheetWidth = 375;
    static constexpr double kSheetHeight = 568;

    // What the flow reads of the account session; of `ovcAuth` unless a test gives its own.
    struct AccountSession {
        std::function<bool()> isReady;  // signed in, a user, the address verified
        std::function<std::string()> email;
        std::function<std::shared_ptr<OVAPIClientProtocol>()> apiClient;
        static AccountSession of(const std::shared_ptr<OVCAuth>& ovcAuth);
    };

    // The application's navigation transitions for the flow's own navigation controller; the
    // program hands them in. Without one the platform's stay.
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);

    static std::shared_ptr<OnlineBankingCoordinator> initWithPresentingViewController(
        std::shared_ptr<ui::ViewController> presentingViewController,
        std::shared_ptr<OVCAuth> ovcAuth,
        std::shared_ptr<OBConfigurationManager> obConfigurationManager,
        ActivityManager* activityManager,
        std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics);
    ~OnlineBankingCoordinator() override;

    std::shared_ptr<OnlineBankingCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OnlineBankingCoordinatorDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const BankPtr& bank() const { return bank_; }
    void setBank(BankPtr bank) { bank_ = std::move(bank); }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    void setAccountSession(AccountSession session) { session_ = std::move(session); }
    void setOpenProfileSource(std::function<std::shared_ptr<UserAccount>()> source) {
        openProfile_ = std::move(source);
    }

    // State, for the owner and tests.
    OnlineBankingRequirements requirements() const { return requirements_; }
    OnlineBankingRequirements selectBankRequirements() const { return selectBankRequirements_; }
    bool bankProviderStarted() const { return bankProviderStarted_; }
    bool needsReselectAccounts() const { return needsReselectAccounts_; }
    const std::optional<std::string>& selectedBankCode() const { return selectedBankCode_; }
    bool hasPlaidHandler() const { return static_cast<bool>(plaidHandler_); }
    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    const std::shared_ptr<ui::ViewController>& presentingViewController() const {
        return presentingViewController_;
    }

    void start() override { startWithRequirements(0); }
    void startWithRequirements(OnlineBankingRequirements requirements);
    void finish() override;
    void cancel();

    // OBConnectionDelegate (any thread; taken onto the main queue)
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;
    void openUrlWithUrl(const std::string& url) override;
    void openPlaidWithLinkToken(const std::string& linkToken,
                                PlaidLinkCompletion completion) override;

    // OBSaltedgeLoginViewModelDelegate
    void loginViewControllerDidCancel() override;
    bool respondsToDidFinishCreateConnection() const override { return true; }
    void obLoginViewModelDidFinishCreateConnection(OBSaltedgeBaseLoginViewModel& model) override;
    bool respondsToDidFailCreateConnection() const override { return true; }
    void obLoginViewModelDidFailCreateConnection(OBSaltedgeBaseLoginViewModel& model,
                                                 const fnd::Error& error) override;

    // OBPlaidLoginViewModelDelegate
    void didExit(banking::OBPlaidLoginViewModel& viewModel) override;
    void didConnect(banking::OBPlaidLoginViewModel& viewModel, const std::string& publicToken,
                    const std::string& institutionId, const std::string& institutionName,
                    const std::vector<std::string>& accountIds) override;
    void didFail(banking::OBPlaidLoginViewModel& viewModel,
                 const std::optional<fnd::Error>& error) override;
    void didSelectInstitution(banking::OBPlaidLoginViewModel& viewModel,
                              const BankPtr& bank) override;

    // The sheet on a tablet cannot be swiped away; the attempt does nothing.
    void presentationControllerDidAttemptToDismiss(ui::PresentationController&) override {}

private:
    OnlineBankingCoordinator() = default;

    OnlineBankingRequirements& currentSet() {
        return bankProviderStarted_ ? selectBankRequirements_ : requirements_;
    }
    std::shared_ptr<OBCommonProvidersLogic> router() const;
    std::shared_ptr<OBBankProviderProtocol> provider() const;
    std::shared_ptr<UserAccount> openProfile() const;
    // `work` on a later turn of the main queue, while the flow lives.
    void onMain(std::function<void(OnlineBankingCoordinator&)> work);
    void analytics(
        const std::function<void(OVAnalyticSystemConnectOnlineBankingDataSource&)>& call);
    void showWaitView();
    void hideWaitView();

    void checkStep(OnlineBankingRequirements step);
    void checkAccount();
    void checkServiceProvider();
    void checkBankConnection();
    void afterCheck(OnlineBankingRequirements step, bool met);
    void goOn();
    void showStep(OnlineBankingRequirements step);
    void showRequirementsScreen(OnlineBankingRequirements active, OnlineBankingRequirements info,
                                std::function<void()> onContinue);
    void signIn();
    void continueWithProvider();
    void connectBank();
    void renewConnection(const std::shared_ptr<OBBankProviderProtocol>& provider);
    void presentStepScreen(const std::shared_ptr<ui::ViewController>& screen, bool replace,
                           ui::ModalPresentationStyle style);
    void showErrorAlert(const fnd::Error& error);
    void showNotConfigured();
    void observeRedirects(const std::weak_ptr<banking::OBPlaidLoginViewModel>& model);
    void stopObservingRedirects();
    // Dismisses the flow's navigation controller when it shows, then runs `then`.
    void dismissFlow(std::function<void()> then);
    void ended();

    std::weak_ptr<OnlineBankingCoordinatorDelegate> delegate_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    ActivityManager* activityManager_ = nullptr;
    BankPtr bank_;
    std::shared_ptr<Balance> balance_;
    PlaidLinkCompletion plaidHandler_;
    OnlineBankingRequirements requirements_ = 0;
    OnlineBankingRequirements selectBankRequirements_ = 0;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<ui::NavigationControllerDelegate> navigationDelegate_;
    std::shared_ptr<ui::ViewController> presentingViewController_;
    bool needsReselectAccounts_ = false;
    std::optional<std::string> selectedBankCode_;
    bool bankProviderStarted_ = false;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics_;
    AccountSession session_;
    std::function<std::shared_ptr<UserAccount>()> openProfile_;
    fnd::NotificationObserverToken redirects_;
    std::weak_ptr<banking::OBPlaidLoginViewModel> plaidViewModel_;
    // The flow told its owner; later answers (an alert closed late, a provider's late report)
    // change nothing.
    bool ended_ = false;
};

}  // namespace orv
