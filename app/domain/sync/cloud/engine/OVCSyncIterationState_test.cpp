/*
 * Checks the iteration state by itself, with no engine, store or client. The tests build a state
 * from hand-made records, then look at the pull request it produces or at what its setters change.
 * The main rule under test is which profile records a pull may name; the others cover pending
 * changes, the error mark and the uploaded files.
 */
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"

#include <gtest/gtest.h>

#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCUser.h"

namespace orv {
namespace {

// The two optional texts are passed on as they are, so a case can tell a missing value from an
// empty one.
std::shared_ptr<OVCProfileSyncRecord> recordOf(const std::string& id,
                                               std::optional<std::string> backupUID,
                                               std::optional<std::string> backupKeyId) {
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->setProfileId(id);
    record->setBackupUID(std::move(backupUID));
    record->setBackupKeyId(std::move(backupKeyId));
    return record;
}

std::vector<std::string> profileIdsOf(const OVSyncAPIPullRequest& request) {
    std::vector<std::string> ids;
    for (const auto& profile : request.profiles()) {
        // A profile without an id shows up as "?" in the comparison instead of vanishing from it.
        ids.push_back(profile->profileID().value_or("?"));
    }
    return ids;
}

TEST(OVCSyncIterationStateTest, AStateOfNothingAsksForNothing) {
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    auto request = state->pullRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->currentProfile());
    EXPECT_TRUE(request->profiles().empty());
    EXPECT_TRUE(request->users().empty());
    EXPECT_FALSE(state->hasLocalChanges());
    EXPECT_FALSE(state->hasError());
    EXPECT_FALSE(state->isItemsQueued());
    EXPECT_FALSE(state->encryptionKeysByProfileId());
}

// Only a record naming a backup file without the key to read it is held back; an empty text
// counts as none on either side.
TEST(OVCSyncIterationStateTest, ThePullLeavesOutOnlyABackupWithoutItsKey) {
    // "keyless" and "emptyKey" name a file but no usable key and drop out. "emptyFile" stays
    // because an empty file id counts as no backup, and "keyOnly" stays because there is no file
    // that needs the key.
    OVCSyncIterationState::ProfileRecords records = {
        recordOf("plain", std::nullopt, std::nullopt),
        recordOf("keyed", "file-1", "key-1"),
        recordOf("keyless", "file-2", std::nullopt),
        recordOf("emptyKey", "file-3", ""),
        recordOf("emptyFile", "", ""),
        recordOf("keyOnly", std::nullopt, "key-2"),
    };
    auto user = std::make_shared<OVCUser>();
    user->setUserId("alice");
    // The open profile has the same content as the "keyless" entry that the list loses, which
    // shows that the filter does not reach it.
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(
        recordOf("keyless", "file-2", std::nullopt), records, {user});
    auto request = state->pullRequest();
    EXPECT_EQ(profileIdsOf(*request),
              (std::vector<std::string>{"plain", "keyed", "emptyFile", "keyOnly"}));
    ASSERT_TRUE(request->currentProfile()) << "the open profile is always asked for";
    EXPECT_EQ(request->currentProfile()->profileID(), "keyless");
    ASSERT_EQ(request->users().size(), 1u);
    EXPECT_EQ(request->users()[0]->userId(), "alice");
}

TEST(OVCSyncIterationStateTest, TheUserRecordAloneIsALocalChange) {
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    // The user record is empty: its presence alone makes the change, whatever it holds.
    state->setLocalUserChanges(std::make_shared<OVCUser>());
    EXPECT_TRUE(state->hasLocalChanges());
    // Cleared again so that the profile list alone decides the second answer.
    state->setLocalUserChanges(nullptr);
    state->localProfilesChanges().push_back(recordOf("p", std::nullopt, std::nullopt));
    EXPECT_TRUE(state->hasLocalChanges());
}

TEST(OVCSyncIterationStateTest, AnErrorIsMarkedBySettingItAndUploadsCollectPerProfile) {
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    state->setLastError(fnd::Error("OVCErrorDomain", 3, {}));
    EXPECT_TRUE(state->hasError());
    // Setting none takes the mark away, as hasError() looks at nothing but the stored error.
    state->setLastError(std::nullopt);
    EXPECT_FALSE(state->hasError());

    state->addUploadedFileUID("f1", "p1");
    // Taken between the first and the second upload, so it must still hold "f1" alone at the end.
    auto copy = state->uploadedFiles();
    state->addUploadedFileUID("f2", "p1");
    state->addUploadedFileUID("f3", "p2");
    EXPECT_EQ(copy.at("p1"), std::vector<std::string>{"f1"}) << "the copy does not follow";
    EXPECT_EQ(state->uploadedFiles().at("p1"), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(state->uploadedFiles().at("p2"), std::vector<std::string>{"f3"});
    // No keys were set, so the lookup gives none instead of failing.
    EXPECT_FALSE(state->encryptionKeyForProfileId("p1"));
}

}  // namespace
}  // namespace orv
