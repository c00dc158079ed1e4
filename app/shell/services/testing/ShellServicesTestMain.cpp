#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/shell/services/LocalNotificationLogic.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The shell services' test program starts as the application does: the model and UI classes
// are registered before any test makes a profile or an application object, then the logics,
// the reminders' among them.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::LocalNotificationLogic::registerLogic();
    return fnd::testing::runAllTests(argc, argv);
}
