#include "app/shell/program/SaltedgeScreensShellHooks.h"

#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/tab/MainBalanceViewController.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/features/banking/saltedge/OVSaltedgeCoordinator.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

void registerSaltedgeScreensShellHooks() {
    SaltedgeScreens::registerServices();
    OBAccountListViewController::Environment environment;
    environment.transactionsDelegate = [] { return programLoadRequester(); };
    OBAccountListViewController::setEnvironment(std::move(environment));
    // The accounts tab and the account editor name the same two segues (the connect screens
    // register them).
    static_assert(std::string_view(MainBalanceViewController::kConnectSegue) ==
                  BalanceEditViewController::kConnectSegue);
    static_assert(std::string_view(MainBalanceViewController::kBankListSegue) ==
                  BalanceEditViewController::kBankListSegue);
}

void prepareSaltedgeBanking(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account) {
    const auto stack =
        std::dynamic_pointer_cast<ui::NavigationController>(segue.destinationViewController());
    if (!stack || !stack->viewControllers().empty()) {
        return;
    }
    OVSaltedgeCoordinator coordinator(stack, programOBConfigurationManager(),
                                      account ? OBAccountListViewController::kModeBindAccount
                                              : OBAccountListViewController::kModeAddAccounts,
                                      account);
    coordinator.start();
}

std::shared_ptr<ui::ViewController> makeSaltedgeBankList() {
    const auto list = std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(
        ControllerRegistry::instantiate(OBSaltedgeBankListViewController::kStoryboardIdentifier));
    if (!list) {
        return nullptr;
    }
    list->setMode(OBAccountListViewController::kModeAddAccounts);
    list->setObConfigurationManager(programOBConfigurationManager());
    return list;
}

}  // namespace orv
