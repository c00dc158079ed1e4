#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/journal/SyncLogic.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes first, then the ledger's logics.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::OBCategoryObject::registerClass();
    return fnd::testing::runAllTests(argc, argv);
}
