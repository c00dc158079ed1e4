#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/journal/SyncLogic.h"
#include "app/shell/launch/ShellHooks.h"
#include "app/shell/services/LocalNotificationLogic.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The shell's test program starts as the application does: the model and UI classes are
// registered before any test makes a profile or an application object, then the logics (the
// profile store among them), and the badges learn where the sync service is read.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::LocalNotificationLogic::registerLogic();
    orv::ShellHooks::registerWithBadges();
    return fnd::testing::runAllTests(argc, argv);
}
