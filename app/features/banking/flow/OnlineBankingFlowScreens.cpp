#include "app/features/banking/flow/OnlineBankingFlowScreens.h"

#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"

namespace orv {

void OnlineBankingFlowScreens::registerServices() {
    OnlineBankingRequirementsViewController::registerLayout();
}

}  // namespace orv
