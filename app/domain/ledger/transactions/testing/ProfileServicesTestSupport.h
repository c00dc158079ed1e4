#pragma once

// The storage services the application gives every profile database it opens — the journal,
// the formatters, the settings store, categories and transactions — so that a test's open runs
// the same maintenance after opening as the program's.

#include "app/core/journal/JournalProfileServices.h"
#include "app/core/model/Formatters.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/transactions/TransactionProfileServices.h"

namespace orv::testing {

inline void registerLedgerProfileServices() {
    JournalProfileServices::registerJournal();
    Formatters::registerWithProfileDatabases();
    SettingsHandler::registerWithProfileDatabases();
    CategoryProfileServices::registerWithProfileDatabases();
    TransactionProfileServices::registerWithProfileDatabases();
}

}  // namespace orv::testing
