#pragma once

// Test support (header only): what the test programs of the shell's services and of the shell
// register before any test, as the application does at start-up: the model and UI classes
// before any test makes a profile or an application object, then the logics (the profile
// store and the reminders' among them).

#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/services/LocalNotificationLogic.h"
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
