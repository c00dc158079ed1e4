#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

class OVSyncAPIEncryptedDownloadURL;
class OVSyncAPIEncryptedUID;

// One changed object (a row of a profile's ledger) as the sync interface knows it. Dates are
// milliseconds since 1970. Written: the change itself; read besides it: the server's date, the
// file's download address and who made the change last (user, name and device).
class OVSyncAPIObject : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;
    // "Object" is "EMPTY" without a text, "EncryptedDataUID" {} without a file and "Version" 1
    // when none is set.
    std::shared_ptr<OVJSON> json() const override;

    // The profile id, data type and object id joined by ".".
    const std::optional<std::string>& objectUID() const { return objectUID_; }
    void setObjectUID(std::optional<std::string> value) { objectUID_ = std::move(value); }
    const std::optional<std::string>& profileID() const { return profileID_; }
    void setProfileID(std::optional<std::string> value) { profileID_ = std::move(value); }
    // The journal table name of the object's class.
    const std::optional<std::string>& dataType() const { return dataType_; }
    void setDataType(std::optional<std::string> value) { dataType_ = std::move(value); }
    const std::optional<std::string>& objectID() const { return objectID_; }
    void setObjectID(std::optional<std::string> value) { objectID_ = std::move(value); }
    const std::optional<int64_t>& localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(std::optional<int64_t> value) { localModificationDate_ = value; }
    const std::optional<int64_t>& localRestoreDate() const { return localRestoreDate_; }
    void setLocalRestoreDate(std::optional<int64_t> value) { localRestoreDate_ = value; }
    // The model object as JSON text.
    const std::optional<std::string>& objectJSONString() const { return objectJSONString_; }
    void setObjectJSONString(std::optional<std::string> value) {
        objectJSONString_ = std::move(value);
    }
    const std::shared_ptr<OVSyncAPIEncryptedUID>& encryptedDataUID() const {
        return encryptedDataUID_;
    }
    void setEncryptedDataUID(std::shared_ptr<OVSyncAPIEncryptedUID> value) {
        encryptedDataUID_ = std::move(value);
    }
    // 1 add, 2 edit, 3 delete.
    const std::optional<int64_t>& syncAction() const { return syncAction_; }
    void setSyncAction(std::optional<int64_t> value) { syncAction_ = value; }
    const std::optional<int64_t>& version() const { return version_; }
    void setVersion(std::optional<int64_t> value) { version_ = value; }

    const std::optional<int64_t>& serverModificationDate() const { return serverModificationDate_; }
    const std::shared_ptr<OVSyncAPIEncryptedDownloadURL>& encryptedDataDownloadURL() const {
        return encryptedDataDownloadURL_;
    }
    const std::optional<std::string>& lastModifiedUserID() const { return lastModifiedUserID_; }
    const std::optional<std::string>& lastModifiedUserName() const { return lastModifiedUserName_; }
    // The device that made the change last: two devices' changes of one object in the same
    // second are told apart by it.
    const std::optional<std::string>& lastModifiedDeviceID() const { return lastModifiedDeviceID_; }

private:
    friend struct OVSyncAPIObjectFields;

    std::optional<std::string> objectUID_;
    std::optional<std::string> profileID_;
    std::optional<std::string> dataType_;
    std::optional<std::string> objectID_;
    std::optional<int64_t> localModificationDate_;
    std::optional<int64_t> localRestoreDate_;
    std::optional<std::string> objectJSONString_;
    std::shared_ptr<OVSyncAPIEncryptedUID> encryptedDataUID_;
    std::optional<int64_t> syncAction_;
    std::optional<int64_t> version_;
    std::optional<int64_t> serverModificationDate_;
    std::shared_ptr<OVSyncAPIEncryptedDownloadURL> encryptedDataDownloadURL_;
    std::optional<std::string> lastModifiedUserID_;
    std::optional<std::string> lastModifiedUserName_;
    std::optional<std::string> lastModifiedDeviceID_;
};

}  // namespace orv
