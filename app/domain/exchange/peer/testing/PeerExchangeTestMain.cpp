#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/exchange/peer/PeerExchangeRegistration.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: the model classes, the journal, the ledger's
// logics, then this layer's.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerPeerExchange();
    return fnd::testing::runAllTests(argc, argv);
}
