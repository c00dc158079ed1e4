#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

class OVSyncAPIEncryptedDownloadURL;
class OVSyncAPIEncryptedUID;

// One profile (ledger) as the sync interface knows it. Dates are milliseconds since 1970.
// Written: the profile's own fields; read besides them: the server's date, the backup's
// download address, the users it is shared with and its owner.
class OVSyncAPIProfile : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;
    // "EncryptedBackupUID" is {} without a backup and "Version" 1 when none is set.
    std::shared_ptr<OVJSON> json() const override;

    const std::optional<std::string>& profileID() const { return profileID_; }
    void setProfileID(std::optional<std::string> value) { profileID_ = std::move(value); }
    // The profile model as JSON text.
    const std::optional<std::string>& profileJSONString() const { return profileJSONString_; }
    void setProfileJSONString(std::optional<std::string> value) {
        profileJSONString_ = std::move(value);
    }
    const std::shared_ptr<OVSyncAPIEncryptedUID>& encryptedBackupUID() const {
        return encryptedBackupUID_;
    }
    void setEncryptedBackupUID(std::shared_ptr<OVSyncAPIEncryptedUID> value) {
        encryptedBackupUID_ = std::move(value);
    }
    const std::optional<int64_t>& lastReceivedObjectServerModificationDate() const {
        return lastReceivedObjectServerModificationDate_;
    }
    void setLastReceivedObjectServerModificationDate(std::optional<int64_t> value) {
        lastReceivedObjectServerModificationDate_ = value;
    }
    const std::optional<int64_t>& localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(std::optional<int64_t> value) { localModificationDate_ = value; }
    const std::optional<int64_t>& localRestoreDate() const { return localRestoreDate_; }
    void setLocalRestoreDate(std::optional<int64_t> value) { localRestoreDate_ = value; }
    // 1 add, 2 edit, 3 delete.
    const std::optional<int64_t>& syncAction() const { return syncAction_; }
    void setSyncAction(std::optional<int64_t> value) { syncAction_ = value; }
    const std::optional<int64_t>& version() const { return version_; }
    void setVersion(std::optional<int64_t> value) { version_ = value; }
    const std::optional<int64_t>& serverModificationDate() const { return serverModificationDate_; }
    void setServerModificationDate(std::optional<int64_t> value) { serverModificationDate_ = value; }

    const std::shared_ptr<OVSyncAPIEncryptedDownloadURL>& encryptedBackupDownloadURL() const {
        return encryptedBackupDownloadURL_;
    }
    // "SharedUsers": its text elements.
    const std::optional<std::vector<std::string>>& sharedUserIDs() const { return sharedUserIDs_; }
    void setSharedUserIDs(std::optional<std::vector<std::string>> value) {
        sharedUserIDs_ = std::move(value);
    }
    // "UserId" of "SharedRoot", which holds JSON text; none when that text does not parse.
    const std::optional<std::string>& ownerUserID() const { return ownerUserID_; }
    void setOwnerUserID(std::optional<std::string> value) { ownerUserID_ = std::move(value); }

private:
    friend struct OVSyncAPIProfileFields;

    std::optional<std::string> profileID_;
    std::optional<std::string> profileJSONString_;
    std::shared_ptr<OVSyncAPIEncryptedUID> encryptedBackupUID_;
    std::optional<int64_t> lastReceivedObjectServerModificationDate_;
    std::optional<int64_t> localModificationDate_;
    std::optional<int64_t> localRestoreDate_;
    std::optional<int64_t> syncAction_;
    std::optional<int64_t> version_;
    std::optional<int64_t> serverModificationDate_;
    std::shared_ptr<OVSyncAPIEncryptedDownloadURL> encryptedBackupDownloadURL_;
    std::optional<std::vector<std::string>> sharedUserIDs_;
    std::optional<std::string> ownerUserID_;
};

}  // namespace orv
