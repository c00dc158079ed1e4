#include "app/features/banking/flow/OnlineBankingFlowScreens.h"

#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"

namespace orv {

void OnlineBankingFlowScreens::registerServices() {
    OnlineBankingRequirementsViewController::registerLayout();
    // The bank list and the account selection below keep checkers of this flow.
    OBAvailabilityChecker::registerFactory();
}

}  // namespace orv
