/*
 * Registers the account logics through a single call, which runs the registerLogic of each of the
 * seven classes in turn.
 */
#include "app/ledger/accounts/AccountLogicRegistry.h"

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/ClassTypeLogic.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/accounts/OVCustomGuideImageLogic.h"
#include "app/ledger/accounts/PayeeLogic.h"
#include "app/ledger/accounts/UserAccountSyncLogic.h"
#include "app/ledger/accounts/UserLogic.h"

namespace orv {

// Keeps nothing itself; a new account logic has to be added to this list to be registered by this
// call.
void registerAccountLogics() {
    BalanceLogic::registerLogic();
    PayeeLogic::registerLogic();
    ClassTypeLogic::registerLogic();
    CurrencyLogic::registerLogic();
    UserLogic::registerLogic();
    OVCustomGuideImageLogic::registerLogic();
    UserAccountSyncLogic::registerLogic();
}

}  // namespace orv
