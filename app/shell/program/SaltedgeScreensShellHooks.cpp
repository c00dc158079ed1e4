#include "app/shell/program/SaltedgeScreensShellHooks.h"

#include <string_view>

#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/tab/MainBalanceViewController.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"
#include "app/shell/program/OnlineBankingShellHooks.h"

namespace orv {

void registerSaltedgeScreensShellHooks() {
    SaltedgeScreens::registerServices();
    OBAccountListViewController::Environment environment;
    environment.transactionsDelegate = [] { return programLoadRequester(); };
    OBAccountListViewController::setEnvironment(std::move(environment));
    // A connection the account selection finds inactive is renewed with the application's
    // connections coordinator answering the provider.
    OBBankListViewController::setConnectionsCoordinatorSource(
        []() -> std::shared_ptr<OBConnectionDelegate> { return programConnectionsCoordinator(); });
    // The accounts tab and the account editor name the same two segues (the connect screens
    // register them).
    static_assert(std::string_view(MainBalanceViewController::kConnectSegue) ==
                  BalanceEditViewController::kConnectSegue);
    static_assert(std::string_view(MainBalanceViewController::kBankListSegue) ==
                  BalanceEditViewController::kBankListSegue);
}

}  // namespace orv
