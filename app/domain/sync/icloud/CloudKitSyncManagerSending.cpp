#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::sendSync(const SyncPtr& /*entry*/, const std::string& /*accountPrimaryKey*/,
                                   std::function<void()> /*saveCompletionHandler*/) {
    // Routing into the profile's queue comes with the dispatcher; until then the journal keeps
    // the entry pending (the handler is not called).
}

}  // namespace orv
