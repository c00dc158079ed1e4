#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::addLocalProfile(const ProfileRecord&, const CompletionOperation&,
                                          const OperationContext&) {}

void CloudKitSyncManager::editLocalProfile(const std::shared_ptr<UserAccount>&,
                                           const ProfileRecord&, const CompletionOperation&,
                                           const OperationContext&) {}

void CloudKitSyncManager::replaceLocalProfile(const std::shared_ptr<UserAccount>&,
                                              const ProfileRecord&, const CompletionOperation&,
                                              const OperationContext&) {}

void CloudKitSyncManager::deleteLocalProfile(const std::shared_ptr<UserAccount>&,
                                             const ProfileRecord&, const CompletionOperation&,
                                             const OperationContext&) {}

void CloudKitSyncManager::copyPropertiesFromAccount(const UserAccount&, UserAccount&) {}

std::optional<std::filesystem::path> CloudKitSyncManager::destinationForRecordPath(
    const std::filesystem::path&, const std::string&) {
    return std::nullopt;
}

}  // namespace orv
