#include "app/ledger/transactions/TransactionLogicRegistry.h"

#include "app/ledger/transactions/KeyWordLogic.h"
#include "app/ledger/transactions/SplitTransactionLogic.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"

namespace orv {

void registerTransactionLogics() {
    TransactionTypeLogic::registerLogic();
    SplitTransactionLogic::registerLogic();
    KeyWordLogic::registerLogic();
    TransactionLogic::registerLogic();
}

}  // namespace orv
