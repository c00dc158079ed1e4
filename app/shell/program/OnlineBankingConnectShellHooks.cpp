#include "app/shell/program/OnlineBankingConnectShellHooks.h"

#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"

namespace orv {

void registerOnlineBankingConnectShellHooks() {
    OBErrorsAlertFactory::registerMaker(&programConnectionsCoordinator);
}

}  // namespace orv
