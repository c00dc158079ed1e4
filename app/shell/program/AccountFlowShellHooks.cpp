#include "app/shell/program/AccountFlowShellHooks.h"

#include <functional>
#include <memory>
#include <string>

#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/PromotionHooks.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/plaid/OBPlaidServiceProvider.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthCoordinator.h"
#include "app/features/account/profile/OVCProfileCoordinator.h"
#include "app/features/account/profile/OVCProfileOnlineBanking.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/features/account/verification/OVCVerifyEmailReminder.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/ui/Environment.h"

namespace orv {
namespace account_flow_shell {

// The More menu's sign-in coordinator: the older flow on the menu's navigation controller,
// whose success runs the menu's callback. The menu keeps this object; it keeps the flow.
class MenuSignIn : public SignInCoordinating,
                   public AWSAuthCoordinatorDelegate,
                   public std::enable_shared_from_this<MenuSignIn> {
public:
    MenuSignIn(const std::shared_ptr<ui::NavigationController>& navigation, std::function<void()> authorized)
        : coordinator_(std::make_shared<AWSAuthCoordinator>(navigation)), authorized_(std::move(authorized)) {}

    void start() override { connected()->start(); }
    void presentAWSAuthorization() override { connected()->presentAWSAuthorization(); }
    void startForReLogInWithUserEmail(const std::string& email) override {
        connected()->startForReLogInWithUserEmail(email);
    }
    void awsAuthCoordinatorAuthorizationSuccess() override {
        if (authorized_) authorized_();
    }

private:
    const std::shared_ptr<AWSAuthCoordinator>& connected() {
        coordinator_->setDelegate(std::static_pointer_cast<AWSAuthCoordinatorDelegate>(shared_from_this()));
        return coordinator_;
    }

    std::shared_ptr<AWSAuthCoordinator> coordinator_;
    std::function<void()> authorized_;
};

// The More menu's account row for a signed-in user: the account screen pushed on the menu's
// stack on a phone, in a popover from the row on a pad, at its two-factor settings when asked.
// The flow of the last start is kept while its screens may call back; a new start replaces it.
void startCloudProfile(const std::shared_ptr<ui::NavigationController>& navigation,
                       const std::shared_ptr<ui::View>& sourceView, const fnd::Rect& sourceRect,
                       bool needOpenMFASettings) {
    static auto* flow = new std::shared_ptr<OVCProfileCoordinator>;
    if (!navigation) return;
    auto coordinator = std::make_shared<OVCProfileCoordinator>(navigation);
    if (sourceView && ui::Environment::current().isPad()) {
        coordinator->setPopoverPresentationData(
            std::make_shared<OVPopoverPresentationSourceData>(sourceView, sourceRect));
    }
    coordinator->setNeedOpenMFASettings(needOpenMFASettings);
    *flow = coordinator;
    coordinator->start();
}

std::shared_ptr<OBCommonProvidersLogic> bankingRouter() {
    const auto manager = programOBConfigurationManager();
    return manager ? manager->obProvidersLogic() : nullptr;
}

// The account screen's connection list: the Salt Edge, Salt Edge Partners and Plaid services, in
// that order, the first two on the cloud service's client, Plaid on the router's provider of
// its source.
std::shared_ptr<OBConnectionListController> makeConnectionList() {
    const auto router = bankingRouter();
    const auto client = OVOrvaneCloudService::sharedInstance().apiClient();
    // Without the cloud services the relay cannot be asked: the section stays empty.
    if (!router || !client) return nullptr;
    return OBConnectionListController::make({
        std::make_shared<OBSaltEdgeServiceProvider>(client),
        std::make_shared<OBSaltEdgePartnersServiceProvider>(client),
        std::make_shared<OBPlaidServiceProvider>(router->providerForBankSourceWithSource(OBBankHelper::kPlaid)),
    });
}

std::vector<std::shared_ptr<Balance>> boundAccounts() {
    const auto database = ModelEnvironment::shared()->openProfileProvider();
    const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
    return balances ? balances->arrayAllAccountsWithOnlineBankingAccount() : std::vector<std::shared_ptr<Balance>>{};
}

void disconnectBoundAccount(const std::shared_ptr<Balance>& account) {
    const auto router = bankingRouter();
    const auto accounts = AccountDataProvider::sharedProvider();
    const auto profile = accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
    if (router && profile && account) router->disconnectAccountFromBalance(account, profile, true);
}

}  // namespace account_flow_shell

void registerAccountFlowShellHooks() {
    registerAWSAccountScreens();
    registerProfileScreens();
    MoreHooks::shared().makeSignInCoordinator = [](const std::shared_ptr<ui::NavigationController>& navigation,
                                                   std::function<void()> authorized) {
        return std::static_pointer_cast<SignInCoordinating>(
            std::make_shared<account_flow_shell::MenuSignIn>(navigation, std::move(authorized)));
    };
    PromotionHooks::shared().accountSession = std::make_shared<OVCVerifyEmailReminder>();
    MoreHooks::shared().startCloudProfile = account_flow_shell::startCloudProfile;
    auto& banking = OVCProfileOnlineBanking::shared();
    banking.makeConnectionListController = account_flow_shell::makeConnectionList;
    banking.accountsWithOnlineAccount = account_flow_shell::boundAccounts;
    banking.disconnectAccount = account_flow_shell::disconnectBoundAccount;
}

}  // namespace orv
