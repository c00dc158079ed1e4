#pragma once

#include <string>

#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

// The journal as the profile database provider reaches it: the resend of unconfirmed changes
// each time a profile opens (`startiCloud`).
class JournalProfileServices : public ProfileJournalServices {
public:
    void checkNotSyncedItemsByAccountPK(const std::string& accountPrimaryKey) override;
    // Waits until the profile's merges of received entries have settled.
    void waitUntilSyncObjects(DatabaseProvider& provider) override;

    // The journal's start-up: registers SyncLogic as the logic of `Sync` and these services
    // with the profile database provider. The program entry calls it once.
    static void registerJournal();
};

}  // namespace orv
