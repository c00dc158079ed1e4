/*
 * Builds the pull request from what an iteration starts with and answers questions about what the
 * steps gather later. The constructor takes the profile records and users by move, and
 * pullRequest() reads them without changing them, so calling it again gives a fresh request. Keys,
 * uploads and local changes arrive through later calls, so the answers about them depend on how
 * far the iteration has come.
 */
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/Sync.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCUser.h"

namespace orv {

std::shared_ptr<OVCSyncIterationState> OVCSyncIterationState::stateWithCurrentProfileRecord(
    std::shared_ptr<OVCProfileSyncRecord> currentProfileRecord, ProfileRecords profileRecords,
    Users users) {
    return std::make_shared<OVCSyncIterationState>(std::move(currentProfileRecord),
                                                   std::move(profileRecords), std::move(users));
}

OVCSyncIterationState::OVCSyncIterationState(
    std::shared_ptr<OVCProfileSyncRecord> currentProfileRecord, ProfileRecords profileRecords,
    Users users)
    : currentProfileRecord_(std::move(currentProfileRecord)),
      profileRecords_(std::move(profileRecords)),
      users_(std::move(users)) {}

std::shared_ptr<OVSyncAPIPullRequest> OVCSyncIterationState::pullRequest() const {
    auto request = std::make_shared<OVSyncAPIPullRequest>();
    // The open profile skips the backup filter below, so it is asked for even when its entry in
    // the list is held back.
    request->setCurrentProfile(OVCProfileSyncRecord::apiObjectWithObject(currentProfileRecord_.get()));
    std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles;
    for (const auto& record : profileRecords_) {
        if (!record) {
            continue;
        }
        // A backup file without its key cannot be read by anyone: the record waits for the
        // upload that repairs it.
        if (!OVStringUtils::isNilOrEmpty(record->backupUID()) &&
            OVStringUtils::isNilOrEmpty(record->backupKeyId())) {
            continue;
        }
        // A record that yields no API object is left out, so the request's lists hold no null
        // entries.
        if (auto profile = OVCProfileSyncRecord::apiObjectWithObject(record.get())) {
            profiles.push_back(std::move(profile));
        }
    }
    request->setProfiles(std::move(profiles));
    std::vector<std::shared_ptr<OVSyncAPIUser>> users;
    for (const auto& user : users_) {
        if (auto object = OVCUser::apiObjectWithObject(user.get())) {
            users.push_back(std::move(object));
        }
    }
    request->setUsers(std::move(users));
    return request;
}

void OVCSyncIterationState::addUploadedFileUID(const std::string& fileUID,
                                               const std::string& profileID) {
    // The index operator creates the list on a profile's first file. Order is kept, and an id
    // added twice stays twice.
    uploadedFilesByProfileIDs_[profileID].push_back(fileUID);
}

std::shared_ptr<OVSyncAPIEncryptionKey> OVCSyncIterationState::encryptionKeyForProfileId(
    const std::string& profileID) const {
    // None means either that no keys were set yet or that the keys do not include this profile. A
    // caller that must tell the two apart looks at encryptionKeysByProfileId().
    if (!encryptionKeysByProfileId_) {
        return nullptr;
    }
    const auto found = encryptionKeysByProfileId_->find(profileID);
    return found == encryptionKeysByProfileId_->end() ? nullptr : found->second;
}

bool OVCSyncIterationState::hasLocalChanges() const {
    // Counts what is to be sent; received changes play no part.
    return !localProfilesChanges_.empty() || !localItemsChanges_.empty() ||
           localUserChanges_ != nullptr;
}

}  // namespace orv
