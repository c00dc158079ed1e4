/*
 * Passes the profile database's journal calls on to `SyncDataChecker` and the provider's
 * `SyncLogic`, once `registerJournal` has installed an instance.
 */
#include "app/core/journal/JournalProfileServices.h"

#include <memory>

#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

void JournalProfileServices::checkNotSyncedItemsByAccountPK(const std::string& accountPrimaryKey) {
    SyncDataChecker::checkNotSyncedItemsByAccountPK(accountPrimaryKey);
}

void JournalProfileServices::waitUntilSyncObjects(DatabaseProvider& provider) {
    // Without a journal logic there is nothing to wait for.
    if (auto journal = provider.getLogic<SyncLogic>()) {
        journal->waitUntilSyncObjects();
    }
}

void JournalProfileServices::registerJournal() {
    SyncLogic::registerLogic();
    // Starts from the current hooks so that members set elsewhere survive the replacement.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.journal = std::make_shared<JournalProfileServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

}  // namespace orv
