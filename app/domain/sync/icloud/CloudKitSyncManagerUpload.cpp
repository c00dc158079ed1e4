#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

namespace orv {

namespace upload_detail {

// The keys of a profile record's "object" archive.
constexpr const char* kUploadProfileArchiveKey = "profile";
constexpr const char* kUploadSettingsArchiveKey = "settings";
constexpr const char* kUploadDefaultCurrencyKey = "defaultCurrencyKey";

}  // namespace upload_detail

using namespace upload_detail;  // this file's own helpers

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

bool CloudKitSyncManager::needsSkipContent(const std::string&) {
    return false;
}

void CloudKitSyncManager::createSyncForAttachmentsAndCustomIconsForProfile(
    const std::shared_ptr<UserAccount>&) {}

fnd::Data CloudKitSyncManager::profileArchiveData(const std::shared_ptr<UserAccount>& profile,
                                                  bool withSettings) {
    fnd::KeyedArchiver archiver;
    archiver.encodeObject(fnd::ArchiveValue(profile), kUploadProfileArchiveKey);
    if (withSettings) {
        std::string currencyKey;
        if (auto open = openProfileProvider()) {
            if (auto currency = open->defaultCurrency()) {
                currencyKey = currency->key();
            }
        }
        fnd::ArchiveValue::Dictionary settings;
        settings[kUploadDefaultCurrencyKey] = fnd::Value(currencyKey);
        archiver.encodeObject(fnd::ArchiveValue::dictionary(std::move(settings)),
                              kUploadSettingsArchiveKey);
    }
    auto data = archiver.finishEncoding();
    if (!data) {
        OV_LOG_ERROR("CloudKitSyncManager: Archive profile error: " +
                     GeneralErrors::descriptionOfError(data.error()));
        return {};
    }
    return std::move(data).value();
}

}  // namespace orv
