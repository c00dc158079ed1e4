#include "app/goals/GoalsRegistration.h"
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes, the ledger's logics, the report
// engine, then the goals.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::registerGoals();
    return fnd::testing::runAllTests(argc, argv);
}
