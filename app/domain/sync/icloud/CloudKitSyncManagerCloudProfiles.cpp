#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::editCloudProfile(const std::shared_ptr<UserAccount>&,
                                           const ProfileRecord&, const CompletionOperation&,
                                           const OperationContext&) {}

void CloudKitSyncManager::replaceCloudProfile(const std::shared_ptr<UserAccount>&,
                                              const ProfileRecord&, const CompletionOperation&,
                                              const OperationContext&) {}

void CloudKitSyncManager::deleteCloudProfile(const std::shared_ptr<UserAccount>&,
                                             const ProfileRecord&, const CompletionOperation&,
                                             const OperationContext&) {}

void CloudKitSyncManager::deleteSyncRecordsForProfileID(const std::string&, const ProfileRecord&,
                                                        std::optional<ck::QueryCursor>,
                                                        const CompletionOperation&) {}

}  // namespace orv
