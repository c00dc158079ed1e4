/*
 * Fills the process-wide registries the banking tests rely on, then hands the command line to the
 * test runner, whose result becomes the exit code.
 */
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/import/BankingImportRegistration.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/kit/uikit/tablekit/UIKitTableKit.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes first, then the ledger's logics, then
// online banking's.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    // Registration happens once per process, before the first test, so the tests can create
    // balances and online accounts without registering anything themselves.
    orv::banking::OBAccount::registerClass();
    orv::registerBankingImport();
    orv::UIKitTableKit::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
