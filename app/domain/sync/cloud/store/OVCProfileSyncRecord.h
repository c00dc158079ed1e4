#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVSyncAPIProfile;
class UserAccount;

// What the cloud engine knows about one profile: its description as last exchanged, the pending
// action, its backup file in the file store, the dates that order local and server changes, its
// sharing and how far the engine has read the server's objects and the local journal. A row of
// table "profile", one per profile id. Dates are whole milliseconds since 1970, 0 for none.
//
// Plain object owned by its caller; no lock.
class OVCProfileSyncRecord : public fnd::Object,
                             public OVSQLiteMappedRecord<OVCProfileSyncRecord>,
                             public OVDefaultMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(OVCProfileSyncRecord);

    // `init`: empty, version 1.
    OVCProfileSyncRecord() = default;
    // A record for a profile the store does not know yet: action 1 (add), the profile's restore
    // and change dates, source "APP".
    static std::shared_ptr<OVCProfileSyncRecord> newWithProfile(
        const std::shared_ptr<UserAccount>& profile);

    // The record of a profile received from the server (the profile decoded from its JSON text,
    // with the received restore and change dates); none for none. The local journal mark and
    // last sent date stay empty: saveReceivedProfileRecord keeps the stored ones.
    static std::shared_ptr<OVCProfileSyncRecord> initWithAPIObject(const OVSyncAPIProfile* object);
    // The interface object that pushes the record; none for none.
    static std::shared_ptr<OVSyncAPIProfile> apiObjectWithObject(
        const OVCProfileSyncRecord* record);

    // Takes a changed profile with its pending action; the backup becomes stale ("EMPTY") on a
    // deletion or when the profile was restored from a file since the record was written.
    void updateWithProfile(const std::shared_ptr<UserAccount>& profile, uint64_t action);

    // -1, 0 or 1: the receiver's date (corrected against the other's) before, at or after the
    // other's. compareByDates: the restore dates, then the modification dates.
    int compareByLocalRestoreDate(const OVCProfileSyncRecord& other) const;
    int compareByLocalModificationDate(const OVCProfileSyncRecord& other) const;
    int compareByDates(const OVCProfileSyncRecord& other) const;
    // `a` counted as `b` when both fall in the same whole second and `b` is not earlier: a date
    // the ledger kept in whole seconds equals the same moment with its milliseconds.
    static int64_t correctedMillisecondsInDateIfNeeded(int64_t a, int64_t b);

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> value) { userId_ = std::move(value); }
    const std::optional<std::string>& profileId() const { return profileId_; }
    void setProfileId(std::optional<std::string> value) { profileId_ = std::move(value); }
    uint64_t syncAction() const { return syncAction_; }
    void setSyncAction(uint64_t value) { syncAction_ = value; }
    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> value) { profile_ = std::move(value); }
    const std::optional<std::string>& backupUID() const { return backupUID_; }
    void setBackupUID(std::optional<std::string> value) { backupUID_ = std::move(value); }
    const std::optional<std::string>& backupDownloadURL() const { return backupDownloadURL_; }
    void setBackupDownloadURL(std::optional<std::string> value) {
        backupDownloadURL_ = std::move(value);
    }
    const std::optional<std::string>& backupKeyId() const { return backupKeyId_; }
    void setBackupKeyId(std::optional<std::string> value) { backupKeyId_ = std::move(value); }
    const std::optional<std::string>& backupKeyData() const { return backupKeyData_; }
    void setBackupKeyData(std::optional<std::string> value) { backupKeyData_ = std::move(value); }
    const std::optional<std::string>& backupKeyMD5() const { return backupKeyMD5_; }
    void setBackupKeyMD5(std::optional<std::string> value) { backupKeyMD5_ = std::move(value); }
    int64_t localRestoreDate() const { return localRestoreDate_; }
    void setLocalRestoreDate(int64_t value) { localRestoreDate_ = value; }
    int64_t localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(int64_t value) { localModificationDate_ = value; }
    int64_t serverModificationDate() const { return serverModificationDate_; }
    void setServerModificationDate(int64_t value) { serverModificationDate_ = value; }
    // The sharing root; "UserId" names the owner.
    const std::optional<fnd::Value::Dictionary>& sharedRoot() const { return sharedRoot_; }
    void setSharedRoot(std::optional<fnd::Value::Dictionary> value) {
        sharedRoot_ = std::move(value);
    }
    // The owner's user id from the sharing root, when it names one.
    std::optional<std::string> sharedRootUserId() const;
    const std::vector<std::string>& sharedUserIDs() const { return sharedUserIDs_; }
    void setSharedUserIDs(std::vector<std::string> value) { sharedUserIDs_ = std::move(value); }
    int32_t version() const { return version_; }
    void setVersion(int32_t value) { version_ = value; }
    int64_t lastReceivedObjectServerModificationDate() const {
        return lastReceivedObjectServerModificationDate_;
    }
    void setLastReceivedObjectServerModificationDate(int64_t value) {
        lastReceivedObjectServerModificationDate_ = value;
    }
    const std::optional<SyncItemsPageIdentifier>& nextItemsPageIdentifier() const {
        return nextItemsPageIdentifier_;
    }
    void setNextItemsPageIdentifier(std::optional<SyncItemsPageIdentifier> value) {
        nextItemsPageIdentifier_ = std::move(value);
    }
    const std::optional<std::string>& sourceID() const { return sourceID_; }
    void setSourceID(std::optional<std::string> value) { sourceID_ = std::move(value); }
    int64_t lastSentLocalModificationDate() const { return lastSentLocalModificationDate_; }
    void setLastSentLocalModificationDate(int64_t value) { lastSentLocalModificationDate_ = value; }

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    static std::shared_ptr<OVMapping> classDefaultMapping();
    std::shared_ptr<OVMapping> defaultMapping() const override { return classDefaultMapping(); }
    std::string className() const override { return "OVCProfileSyncRecord"; }

private:
    // The table's views of the values kept as types of their own.
    std::optional<std::string> pageIdentifierText() const;
    void setPageIdentifierText(std::optional<std::string> text);
    fnd::Value::Array sharedUserIDsArray() const;
    void setSharedUserIDsArray(fnd::Value::Array ids);

    std::optional<std::string> userId_;
    std::optional<std::string> profileId_;
    uint64_t syncAction_ = 0;
    std::shared_ptr<UserAccount> profile_;
    std::optional<std::string> backupUID_;
    std::optional<std::string> backupDownloadURL_;
    std::optional<std::string> backupKeyId_;
    std::optional<std::string> backupKeyData_;
    std::optional<std::string> backupKeyMD5_;
    int64_t localRestoreDate_ = 0;
    int64_t localModificationDate_ = 0;
    int64_t serverModificationDate_ = 0;
    std::optional<fnd::Value::Dictionary> sharedRoot_;
    std::vector<std::string> sharedUserIDs_;
    int32_t version_ = 1;
    int64_t lastReceivedObjectServerModificationDate_ = 0;
    std::optional<SyncItemsPageIdentifier> nextItemsPageIdentifier_;
    std::optional<std::string> sourceID_;
    int64_t lastSentLocalModificationDate_ = 0;
};

}  // namespace orv
