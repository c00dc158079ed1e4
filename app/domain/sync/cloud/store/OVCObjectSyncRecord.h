#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

class OnlineImportIdConverter;
class OVSyncAPIObject;
class Sync;

// One changed ledger object of a profile as the cloud engine exchanges it: made from a local
// journal entry to push it, or received from the server and, while the ledger lacks what it
// refers to, parked as a row of table "object". `objectUID` is the profile id, the data type
// (the journal table) and the object id joined with ".". Dates are whole milliseconds since
// 1970, 0 for none.
//
// The object column always holds JSON text ("{}" at least) and is read back through the
// model class of the row's data type, so a record without object reads back with the object
// that class makes from an empty JSON object.
class OVCObjectSyncRecord : public fnd::Object,
                            public OVSQLiteMappedRecord<OVCObjectSyncRecord>,
                            public OVDefaultMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(OVCObjectSyncRecord);

    // A record made on this device has format version 5.
    static constexpr int32_t kCurrentVersion = 5;

    // `init`: empty, version 5.
    OVCObjectSyncRecord() = default;
    // The record that pushes a local journal entry of the profile.
    static std::shared_ptr<OVCObjectSyncRecord> newWithSync(const Sync& sync,
                                                            const std::string& profileID,
                                                            int64_t localRestoreDate);
    // The record of an object received from the server (its object decoded through the class of
    // its data type, old import ids converted); none for none.
    static std::shared_ptr<OVCObjectSyncRecord> initWithAPIObject(const OVSyncAPIObject* object);
    // The interface object that pushes the record (its object as JSON text, the file's uid and
    // key id when it has a file); none for none.
    static std::shared_ptr<OVSyncAPIObject> apiObjectWithObject(const OVCObjectSyncRecord* record);
    // "profile.dataType.objectId".
    static std::string objectUIDFor(const std::string& profileID, const std::string& dataType,
                                    const std::string& objectID);

    // Received objects of format 1 or older carry old Salt Edge import ids: a transaction's
    // import id, or a bank category's key (then also the object id and uid), is converted
    // when the converter says it needs it. Nothing for later formats or without an object.
    void upgradeImportIdIfNeeded(const OnlineImportIdConverter& converter);

    // A new journal entry for the merge (the engine sets its source id).
    std::shared_ptr<Sync> sync() const;

    // -1, 0 or 1 by the sign of the receiver's date minus the other's (no correction of
    // milliseconds); compareByDates: restore dates, then modification dates.
    int compareByLocalRestoreDate(const OVCObjectSyncRecord& other) const;
    int compareByLocalModificationDate(const OVCObjectSyncRecord& other) const;
    int compareByDates(const OVCObjectSyncRecord& other) const;

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> value) { userId_ = std::move(value); }
    const std::optional<std::string>& objectUID() const { return objectUID_; }
    void setObjectUID(std::optional<std::string> value) { objectUID_ = std::move(value); }
    const std::optional<std::string>& profileId() const { return profileId_; }
    void setProfileId(std::optional<std::string> value) { profileId_ = std::move(value); }
    const std::optional<std::string>& objectId() const { return objectId_; }
    void setObjectId(std::optional<std::string> value) { objectId_ = std::move(value); }
    int64_t serverModificationDate() const { return serverModificationDate_; }
    void setServerModificationDate(int64_t value) { serverModificationDate_ = value; }
    int64_t localRestoreDate() const { return localRestoreDate_; }
    void setLocalRestoreDate(int64_t value) { localRestoreDate_ = value; }
    const std::optional<std::string>& dataType() const { return dataType_; }
    void setDataType(std::optional<std::string> value) { dataType_ = std::move(value); }
    uint64_t syncAction() const { return syncAction_; }
    void setSyncAction(uint64_t value) { syncAction_ = value; }
    int32_t version() const { return version_; }
    void setVersion(int32_t value) { version_ = value; }
    const std::optional<std::string>& dataUID() const { return dataUID_; }
    void setDataUID(std::optional<std::string> value) { dataUID_ = std::move(value); }
    const std::optional<std::string>& dataDownloadURL() const { return dataDownloadURL_; }
    void setDataDownloadURL(std::optional<std::string> value) {
        dataDownloadURL_ = std::move(value);
    }
    const std::optional<std::string>& dataKeyId() const { return dataKeyId_; }
    void setDataKeyId(std::optional<std::string> value) { dataKeyId_ = std::move(value); }
    const std::optional<std::string>& dataKeyData() const { return dataKeyData_; }
    void setDataKeyData(std::optional<std::string> value) { dataKeyData_ = std::move(value); }
    const std::optional<std::string>& dataKeyMD5() const { return dataKeyMD5_; }
    void setDataKeyMD5(std::optional<std::string> value) { dataKeyMD5_ = std::move(value); }
    int64_t localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(int64_t value) { localModificationDate_ = value; }
    // The changed model object (a class with a JSON form).
    const fnd::ObjectPtr& object() const { return object_; }
    void setObject(fnd::ObjectPtr value) {
        object_ = std::move(value);
        receivedObjectText_.reset();
    }
    // The JSON text the object was read from when it came from the server unchanged (none once
    // another object is set): a parked record's row keeps it instead of the object written
    // out again.
    const std::optional<std::string>& receivedObjectText() const { return receivedObjectText_; }
    const std::optional<std::string>& lastModifiedUserId() const { return lastModifiedUserId_; }
    void setLastModifiedUserId(std::optional<std::string> value) {
        lastModifiedUserId_ = std::move(value);
    }
    const std::optional<std::string>& lastModifiedUserName() const { return lastModifiedUserName_; }
    void setLastModifiedUserName(std::optional<std::string> value) {
        lastModifiedUserName_ = std::move(value);
    }
    // The device that made the change: of two changes of one object in the same second, the
    // one of the greater device identifier wins.
    const std::optional<std::string>& lastModifiedDeviceId() const { return lastModifiedDeviceId_; }
    void setLastModifiedDeviceId(std::optional<std::string> value) {
        lastModifiedDeviceId_ = std::move(value);
    }

    // The model object of JSON text, through the class of the journal table `dataType`; none
    // when the table names no class with a JSON form or the text does not decode.
    static fnd::ObjectPtr objectOfJSONText(const fnd::Value& text,
                                           const std::optional<std::string>& dataType);
    // The JSON text of a model object ("{}" for none or an object without JSON form); none when
    // it cannot be written.
    static std::optional<std::string> jsonTextOfObject(const fnd::ObjectPtr& object);

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    static std::shared_ptr<OVMapping> classDefaultMapping();
    std::shared_ptr<OVMapping> defaultMapping() const override { return classDefaultMapping(); }
    std::string className() const override { return "OVCObjectSyncRecord"; }

private:
    std::optional<std::string> userId_;
    std::optional<std::string> objectUID_;
    std::optional<std::string> profileId_;
    std::optional<std::string> objectId_;
    int64_t serverModificationDate_ = 0;
    int64_t localRestoreDate_ = 0;
    std::optional<std::string> dataType_;
    uint64_t syncAction_ = 0;
    int32_t version_ = kCurrentVersion;
    std::optional<std::string> dataUID_;
    std::optional<std::string> dataDownloadURL_;
    std::optional<std::string> dataKeyId_;
    std::optional<std::string> dataKeyData_;
    std::optional<std::string> dataKeyMD5_;
    int64_t localModificationDate_ = 0;
    fnd::ObjectPtr object_;
    std::optional<std::string> receivedObjectText_;
    std::optional<std::string> lastModifiedUserId_;
    std::optional<std::string> lastModifiedUserName_;
    std::optional<std::string> lastModifiedDeviceId_;
};

}  // namespace orv
