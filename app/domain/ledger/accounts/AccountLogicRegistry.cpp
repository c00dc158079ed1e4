/*
 * Calls the static registerLogic of seven logic classes in one place, so start-up code and tests
 * need a single call.
 */
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/OVCustomGuideImageLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"

namespace orv {

void registerAccountLogics() {
    // A new logic class of this library needs its own line here; this function is a plain list and
    // finds no classes by itself.
    BalanceLogic::registerLogic();
    PayeeLogic::registerLogic();
    ClassTypeLogic::registerLogic();
    CurrencyLogic::registerLogic();
    UserLogic::registerLogic();
    OVCustomGuideImageLogic::registerLogic();
    UserAccountSyncLogic::registerLogic();
}

}  // namespace orv
