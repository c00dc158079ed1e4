#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "platform/foundation/testing/TestRunner.h"

// The voice entry's test program starts the model classes and the ledger's logics, as the
// application does.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    return fnd::testing::runAllTests(argc, argv);
}
