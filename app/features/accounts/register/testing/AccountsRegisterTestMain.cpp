#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The account register's test program starts as the application does: the model and UI
// classes, the logics of a profile, then the rows' and the register's classes and layouts.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::UIKitPickers::registerServices();
    orv::PlannerRows::registerServices();
    orv::AccountsRegister::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
