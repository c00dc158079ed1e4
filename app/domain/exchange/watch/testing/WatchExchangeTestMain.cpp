#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes first, then the logics, the report
// engine last.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::DiagramReportItemLogic::registerLogic();
    return fnd::testing::runAllTests(argc, argv);
}
