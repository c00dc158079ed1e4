#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/journal/SyncLogic.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The settings screens' test program starts as the application does: the model and UI classes
// are registered before any test makes a profile or a screen, then the logics.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    return fnd::testing::runAllTests(argc, argv);
}
