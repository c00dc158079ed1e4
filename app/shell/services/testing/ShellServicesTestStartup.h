#pragma once

// Test support (header only): what the test programs of the shell's services and of the shell
// register before any test, as the application does at start-up: the model and UI classes
// before any test makes a profile or an application object, then the logics (the profile
// store and the reminders' among them).

#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/shell/services/LocalNotificationLogic.h"
#include "platform/ui/UIClasses.h"

namespace orv::testing {

inline void registerShellServicesClassesAndLogics() {
    registerModelClasses();
    ui::registerClasses();
    SyncLogic::registerLogic();
    registerAccountLogics();
    registerBudgetLogics();
    registerTransactionLogics();
    LocalNotificationLogic::registerLogic();
}

}  // namespace orv::testing
