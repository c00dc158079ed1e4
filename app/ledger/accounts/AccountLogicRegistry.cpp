#include "app/ledger/accounts/AccountLogicRegistry.h"

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/ClassTypeLogic.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/accounts/PayeeLogic.h"

namespace orv {

void registerAccountLogics() {
    BalanceLogic::registerLogic();
    PayeeLogic::registerLogic();
    ClassTypeLogic::registerLogic();
    CurrencyLogic::registerLogic();
}

}  // namespace orv
