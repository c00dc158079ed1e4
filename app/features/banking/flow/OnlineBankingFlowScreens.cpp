#include "app/features/banking/flow/OnlineBankingFlowScreens.h"

#include <string_view>

#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"

namespace orv {

void OnlineBankingFlowScreens::registerServices() {
    OnlineBankingRequirementsViewController::registerLayout();
    // The bank list and the account selection below keep checkers of this flow.
    OBAvailabilityChecker::registerFactory();
    // The bank list the connections coordinator opens for one account.
    static_assert(std::string_view(OBConnectionsCoordinator::kBankListIdentifier) ==
                  OBBankListViewController::kStoryboardIdentifier);
    OBBankListViewController::registerScene();
}

}  // namespace orv
