#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVCObjectSyncRecord;
class OVCProfileSyncRecord;
class OVCUser;
class OVSyncAPIEncryptionKey;
class OVSyncAPIPullRequest;
class Sync;

// What one iteration of the cloud sync engine learns and decides: what the pull received, what
// the push will send, and the first error. Made for each iteration and dropped at its end;
// nothing in it is stored. The steps of one iteration run one after another on the engine's
// processing queue, so the state takes no lock.
class OVCSyncIterationState {
public:
    using ProfileRecords = std::vector<std::shared_ptr<OVCProfileSyncRecord>>;
    using Users = std::vector<std::shared_ptr<OVCUser>>;
    using EncryptionKeys = std::map<std::string, std::shared_ptr<OVSyncAPIEncryptionKey>>;
    using UploadedFiles = std::map<std::string, std::vector<std::string>>;

    // Keeps the three values as given (any may be none); every list starts empty.
    static std::shared_ptr<OVCSyncIterationState> stateWithCurrentProfileRecord(
        std::shared_ptr<OVCProfileSyncRecord> currentProfileRecord, ProfileRecords profileRecords,
        Users users);
    OVCSyncIterationState(std::shared_ptr<OVCProfileSyncRecord> currentProfileRecord,
                          ProfileRecords profileRecords, Users users);

    // The pull request of the state: the current profile's record, every profile record but
    // those that name a backup file without its key, and the users. The caller adds the device.
    std::shared_ptr<OVSyncAPIPullRequest> pullRequest() const;

    // Appends the file id to the profile's uploaded files.
    void addUploadedFileUID(const std::string& fileUID, const std::string& profileID);

    // None in a user iteration.
    const std::shared_ptr<OVCProfileSyncRecord>& currentProfileRecord() const {
        return currentProfileRecord_;
    }
    const std::optional<int64_t>& currentProfileChainToken() const {
        return currentProfileChainToken_;
    }
    void setCurrentProfileChainToken(std::optional<int64_t> token) {
        currentProfileChainToken_ = token;
    }
    const ProfileRecords& profileRecords() const { return profileRecords_; }
    const Users& users() const { return users_; }

    ProfileRecords& receivedProfilesChanges() { return receivedProfilesChanges_; }
    std::vector<std::shared_ptr<OVCObjectSyncRecord>>& receivedItemsChanges() {
        return receivedItemsChanges_;
    }
    Users& receivedUsersChanges() { return receivedUsersChanges_; }
    // After the pull: the server holds more items; after the local page is read: more journal
    // entries wait beyond it.
    bool isItemsQueued() const { return itemsQueued_; }
    void setItemsQueued(bool queued) { itemsQueued_ = queued; }

    ProfileRecords& localProfilesChanges() { return localProfilesChanges_; }
    const ProfileRecords& localProfilesChanges() const { return localProfilesChanges_; }
    std::vector<std::shared_ptr<Sync>>& localItemsChanges() { return localItemsChanges_; }
    const std::vector<std::shared_ptr<Sync>>& localItemsChanges() const {
        return localItemsChanges_;
    }
    const std::optional<SyncItemsPageIdentifier>& nextItemsPageIdentifier() const {
        return nextItemsPageIdentifier_;
    }
    void setNextItemsPageIdentifier(std::optional<SyncItemsPageIdentifier> mark) {
        nextItemsPageIdentifier_ = std::move(mark);
    }
    // None when the user has nothing to send.
    const std::shared_ptr<OVCUser>& localUserChanges() const { return localUserChanges_; }
    void setLocalUserChanges(std::shared_ptr<OVCUser> user) { localUserChanges_ = std::move(user); }
    // None until the key request answered.
    const std::optional<EncryptionKeys>& encryptionKeysByProfileId() const {
        return encryptionKeysByProfileId_;
    }
    void setEncryptionKeysByProfileId(std::optional<EncryptionKeys> keys) {
        encryptionKeysByProfileId_ = std::move(keys);
    }
    // The key of the profile, none when there is none.
    std::shared_ptr<OVSyncAPIEncryptionKey> encryptionKeyForProfileId(
        const std::string& profileID) const;

    // The iteration's error; once set, later steps skip their work. Setting it is the only way
    // to mark an error.
    const std::optional<fnd::Error>& lastError() const { return lastError_; }
    void setLastError(std::optional<fnd::Error> error) { lastError_ = std::move(error); }
    bool hasError() const { return lastError_.has_value(); }
    // A profile, item or user change waits to be pushed.
    bool hasLocalChanges() const;

    UploadedFiles& uploadedFilesByProfileIDs() { return uploadedFilesByProfileIDs_; }
    // A copy of the uploaded files.
    UploadedFiles uploadedFiles() const { return uploadedFilesByProfileIDs_; }

private:
    std::shared_ptr<OVCProfileSyncRecord> currentProfileRecord_;
    std::optional<int64_t> currentProfileChainToken_;
    ProfileRecords profileRecords_;
    Users users_;
    ProfileRecords receivedProfilesChanges_;
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> receivedItemsChanges_;
    Users receivedUsersChanges_;
    bool itemsQueued_ = false;
    ProfileRecords localProfilesChanges_;
    std::vector<std::shared_ptr<Sync>> localItemsChanges_;
    std::optional<SyncItemsPageIdentifier> nextItemsPageIdentifier_;
    std::shared_ptr<OVCUser> localUserChanges_;
    std::optional<EncryptionKeys> encryptionKeysByProfileId_;
    std::optional<fnd::Error> lastError_;
    UploadedFiles uploadedFilesByProfileIDs_;
};

}  // namespace orv
