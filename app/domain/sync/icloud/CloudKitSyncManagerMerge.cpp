#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::mergeLocalProfile(const std::shared_ptr<UserAccount>&,
                                            const ProfileRecord&, const CompletionOperation&,
                                            const OperationContext&) {}

void CloudKitSyncManager::loadLocalNotSyncedItemsForProfile(const std::shared_ptr<UserAccount>&,
                                                            const CompletionOperation&) {}

std::filesystem::path CloudKitSyncManager::localNotSyncedItemsDirectoryPath(
    const std::shared_ptr<UserAccount>&) {
    return {};
}

}  // namespace orv
