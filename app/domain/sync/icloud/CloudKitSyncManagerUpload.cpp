#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::addCloudProfile(const std::shared_ptr<UserAccount>&,
                                          const CompletionOperation&, const OperationContext&) {}

CloudKitSyncManager::ProfileRecord CloudKitSyncManager::profileRecordWithProfile(
    const std::shared_ptr<UserAccount>&, const std::string&, const std::vector<ProfileRecord>&) {
    return nullptr;
}

CloudKitSyncManager::ProfileRecord CloudKitSyncManager::fileRecordWithProfileID(
    const std::string&, const std::string&, const std::string&, const std::filesystem::path&,
    fnd::Error*) {
    return nullptr;
}

std::optional<std::filesystem::path> CloudKitSyncManager::createTempPath(fnd::Error*) {
    return std::nullopt;
}

bool CloudKitSyncManager::copyAndAddContentPathsOfDirectoryAtPath(
    const std::filesystem::path&, const std::filesystem::path&,
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>>&, fnd::Error*) {
    return false;
}

bool CloudKitSyncManager::addContentPathsOfDirectoryAtPath(const std::filesystem::path&,
                                                           std::vector<std::filesystem::path>&,
                                                           bool, fnd::Error*) {
    return false;
}

bool CloudKitSyncManager::needsSkipContent(const std::string&) { return false; }

void CloudKitSyncManager::createSyncForAttachmentsAndCustomIconsForProfile(
    const std::shared_ptr<UserAccount>&) {}

fnd::Data CloudKitSyncManager::profileArchiveData(const std::shared_ptr<UserAccount>&, bool) {
    return {};
}

}  // namespace orv
