// The sharing and user queries of the sync engine: who owns and who shares which profile, from
// the users and sharing rows the pulls stored. They run on the caller's thread, read the store
// and the profile list, and take no engine lock.

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRemoveRequest.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"

namespace orv {
namespace sync_sharing_detail {

// Combines the sync store's rows, the profile list and the signed-in user's id into answers about
// ownership and sharing. The queries that return profiles go through `fillSharingUsers`, which
// writes the owner and the sharing users onto the profile objects; the counting and text members
// read those fields back. A listed profile counts as owned when its key is not among the store's
// shared ids. Two members do more than query: `getTransactionUserById` can add a user to the open
// profile's database, and `excludeSharedUser` sends a request. The accepted invitation ids are a
// separate set, held in memory and changed by replacing it whole.
std::vector<std::shared_ptr<UserAccount>> listedProfiles(const std::shared_ptr<UserAccountSyncLogic>& store) {
    std::vector<std::shared_ptr<UserAccount>> profiles;
    if (store) {
        for (const auto& each : store->allAccountForList()) {
            // Entries of the list that are not a `UserAccount` are dropped, so callers need no
            // null check.
            if (auto profile = std::dynamic_pointer_cast<UserAccount>(each)) {
                profiles.push_back(std::move(profile));
            }
        }
    }
    return profiles;
}

// A vector of `OVCUser` pointers does not convert to one of object pointers, so each element is
// converted; the users themselves are shared, not copied.
std::vector<fnd::ObjectPtr> asObjects(const std::vector<std::shared_ptr<OVCUser>>& users) {
    return {users.begin(), users.end()};
}

}  // namespace sync_sharing_detail

namespace ssd = sync_sharing_detail;

// No store, or a fetch without a value, gives an empty set, and `getOwnedProfiles` then leaves no
// listed profile out.
std::set<std::string> OVCSyncManager::sharedProfileIDSet() {
    std::set<std::string> ids;
    if (store_) {
        for (const auto& id : store_->fetchSharedProfileIDs().value_or(std::vector<std::string>{})) {
            ids.insert(id);
        }
    }
    return ids;
}

// Changes the passed profile in place and overwrites both fields on every call. Without a profile
// or a store it returns early, and the fields keep what they held before.
void OVCSyncManager::fillSharingUsers(const std::shared_ptr<UserAccount>& profile,
                                      bool ownerFromSession) {
    if (!profile || !store_) {
        return;
    }
    auto owner = store_->fetchOwnerForProfileID(profile->primaryKey());
    // A stored owner wins over the session. `getSharedProfiles` passes false, because a shared
    // profile without an owner row must not be shown as the signed-in user's own.
    if (!owner && ownerFromSession) {
        owner = signedInUser();
    }
    profile->setOwnerUser(owner);
    profile->setSharingUsers(
        ssd::asObjects(store_->fetchSharedUsersForProfileID(profile->primaryKey())));
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::getSharedProfiles() {
    std::vector<std::shared_ptr<UserAccount>> shared;
    auto profiles = profileStore();
    if (!store_ || !profiles) {
        return shared;
    }
    for (const auto& id : store_->fetchSharedProfileIDs().value_or(std::vector<std::string>{})) {
        // The store can name a profile the list does not hold; such an id is skipped, so the
        // result can be shorter than the store's ids.
        auto profile = profiles->getAccount(id);
        if (!profile) {
            continue;
        }
        fillSharingUsers(profile, false);
        shared.push_back(std::move(profile));
    }
    return shared;
}

// Goes by the store's shared ids, whereas `isInvitedProfile` compares the owner's id with the
// session's.
std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::getInvitedProfiles() {
    return getSharedProfiles();
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::getOwnedProfiles() {
    const std::set<std::string> shared = sharedProfileIDSet();
    std::vector<std::shared_ptr<UserAccount>> owned;
    for (auto& profile : ssd::listedProfiles(profileStore())) {
        if (shared.count(profile->primaryKey()) != 0) {
            continue;
        }
        fillSharingUsers(profile, true);
        owned.push_back(std::move(profile));
    }
    return owned;
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::getSharedByOwnerProfiles() {
    std::vector<std::shared_ptr<UserAccount>> sharedByOwner;
    for (auto& profile : getOwnedProfiles()) {
        const auto& users = profile->sharingUsers();
        if (users && !users->empty()) {
            sharedByOwner.push_back(std::move(profile));
        }
    }
    return sharedByOwner;
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::getAllProfiles() {
    std::vector<std::shared_ptr<UserAccount>> all = ssd::listedProfiles(profileStore());
    // Profiles still being added are appended without comparing keys, so one that is also listed
    // would appear twice.
    for (const auto& adding : addingProfiles()) {
        all.push_back(adding);
    }
    for (const auto& profile : all) {
        fillSharingUsers(profile, true);
    }
    return all;
}

// Counts distinct people, owners included. Signed in as u1, with one profile owned by u1 and
// shared with u2 and u3, and another owned by u2 and shared with u1, the set ends as {u2, u3} and
// the result is 2.
uint64_t OVCSyncManager::numberOfInvitedUsersAllProfiles() {
    const auto me = signedInUserId();
    std::set<std::string> ids;
    const auto count = [&](const fnd::ObjectPtr& object) {
        auto user = std::dynamic_pointer_cast<OVCUser>(object);
        // With nobody signed in `me` is empty and differs from every real id, so no user is left
        // out as oneself.
        if (user && user->userId() && !user->userId()->empty() && user->userId() != me) {
            ids.insert(*user->userId());
        }
    };
    for (const auto& profile : getAllProfiles()) {
        if (const auto& users = profile->sharingUsers()) {
            for (const auto& user : *users) {
                count(user);
            }
        }
        count(profile->ownerUser());
    }
    return ids.size();
}

std::vector<std::shared_ptr<OVCUser>> OVCSyncManager::otherSharedUsersForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    std::vector<std::shared_ptr<OVCUser>> others;
    if (!profile || !store_) {
        return others;
    }
    const auto me = signedInUserId();
    for (auto& user : store_->fetchSharedUsersForProfileID(profile->primaryKey())) {
        // Both sides are optionals: a row without a user id is kept while someone is signed in,
        // and dropped when nobody is, since two empty optionals are equal.
        if (user && user->userId() != me) {
            others.push_back(std::move(user));
        }
    }
    return others;
}

// The two modes count differently. With rows for the signed-in user and one other, the sync
// settings text says 1 and the other text says 2. At zero the settings get an empty string, the
// other caller the owner title.
std::string OVCSyncManager::sharedInfoStringForProfile(const std::shared_ptr<UserAccount>& profile,
                                                       bool forSyncSettings) {
    if (!profile || !store_) {
        return {};
    }
    size_t count = 0;
    if (forSyncSettings) {
        count = otherSharedUsersForProfile(profile).size();
        if (count == 0) {
            return {};
        }
    } else {
        count = store_->fetchSharedUsersForProfileID(profile->primaryKey()).size();
        if (count == 0) {
            return localizedText("FSOwnerTitle");
        }
    }
    // The owner is read from the profile, not the store, so the profile should have been through
    // `fillSharingUsers` first; otherwise the name in the text may be empty.
    auto owner = std::dynamic_pointer_cast<OVCUser>(profile->ownerUser());
    const std::string ownerName = owner && owner->name() ? *owner->name() : std::string();
    return formatLocalized(localizedText("OVCSharedProfileDetail"),
                           {ownerName, std::to_string(count)});
}

bool OVCSyncManager::isInvitedProfile(const std::string& profileID) {
    if (!store_) {
        return false;
    }
    auto owner = store_->fetchOwnerForProfileID(profileID);
    const auto me = signedInUserId();
    // True only when both ids are known and differ; a missing owner row, an empty owner id or no
    // session gives false.
    return owner && owner->userId() && !owner->userId()->empty() && me && *owner->userId() != *me;
}

// Judged from the local record's backup id alone; the server is not asked.
bool OVCSyncManager::isProfileSendedToServer(const std::string& profileID) {
    auto record = store_ ? store_->fetchProfileRecordWithProfileID(profileID) : nullptr;
    return record && !OVStringUtils::isNilOrEmpty(record->backupUID());
}

// Tries the open profile's own users, then the cloud users in the store, then the owner of the
// last profile if that profile is an invited one. Null means there is nobody to show, including
// the signed-in user unless `showCurrent` is set.
std::shared_ptr<User> OVCSyncManager::getTransactionUserById(
    const std::optional<std::string>& userID, bool showCurrent) {
    const auto me = signedInUserId();
    if (userID && me && *userID == *me && !showCurrent) {
        return nullptr;
    }
    auto accounts = profileList();
    if (userID && !userID->empty()) {
        auto open = openDatabase();
        auto users = open ? open->getLogic<UserLogic>() : nullptr;
        if (users) {
            if (auto known = std::dynamic_pointer_cast<User>(users->getObject(*userID))) {
                return known;
            }
            // The cloud user is saved under the same id, so the next call finds it in the
            // database. If saving fails, control falls through to the owner below.
            if (auto cloudUser = store_ ? store_->fetchUserWithUserID(userID) : nullptr) {
                auto made = User::create();
                made->setPrimaryKey(*userID);
                made->setName(cloudUser->name().value_or(""));
                if (users->addObject(made).ok()) {
                    return made;
                }
            }
        }
    }
    auto last = accounts ? accounts->lastAccount() : nullptr;
    if (!last || !store_ || !isInvitedProfile(last->primaryKey())) {
        return nullptr;
    }
    auto owner = store_->fetchOwnerForProfileID(last->primaryKey());
    if (!owner) {
        return nullptr;
    }
    // Unlike the user made above, this one is not added to the database, so each call that gets
    // here makes a new object.
    auto made = User::create();
    made->setPrimaryKey(owner->userId().value_or(""));
    made->setName(owner->name().value_or(""));
    return made;
}

void OVCSyncManager::excludeSharedUser(const std::shared_ptr<OVCUser>& user,
                                       const std::shared_ptr<UserAccount>& profile,
                                       ExcludeCompletion completionHandler) {
    const auto me = signedInUserId();
    auto request = std::make_shared<OVSyncAPIShareRemoveRequest>(
        me.value_or(""), profile ? profile->primaryKey() : std::string(),
        user && user->userId() ? *user->userId() : std::string());
    auto finish = [completionHandler](bool success, std::optional<fnd::Error> error) {
        if (!completionHandler) {
            return;
        }
        // The lambda captures by reference, which holds only because the dispatch waits for the
        // handler to finish before returning.
        dispatchSyncOnMainQueue([&] { completionHandler(success, error); });
    };
    if (!apiClient_) {
        finish(false, fnd::Error(kErrorDomain, kErrorNoProfile, {}));
        return;
    }
    // The sharing rows change with the next pull, not here.
    apiClient_->sendRequest(request, [finish](const std::shared_ptr<OVAPIResponse>& response) {
        // A missing response fails with no error attached, so the handler must accept false
        // together with an empty error.
        if (response && !response->isFailed() && response->status() == 0) {
            finish(true, std::nullopt);
        } else {
            finish(false, response ? response->error() : std::nullopt);
        }
    });
}

void OVCSyncManager::addAcceptedInvitationProfileID(const std::string& profileID) {
    // The closure gets the current set as const and returns a changed copy; inserting an id
    // already there changes nothing.
    acceptedInvitationProfileIDs_.write([&](const std::set<std::string>& ids) {
        auto next = ids;
        next.insert(profileID);
        return next;
    });
}

void OVCSyncManager::removeAcceptedInvitationProfileID(const std::string& profileID) {
    acceptedInvitationProfileIDs_.write([&](const std::set<std::string>& ids) {
        auto next = ids;
        // Erasing an id that is not in the set does nothing, so callers need not check first.
        next.erase(profileID);
        return next;
    });
}

bool OVCSyncManager::containsAcceptedInvitationProfileID(const std::string& profileID) {
    return acceptedInvitationProfileIDs_.read(
        [&](const std::set<std::string>& ids) { return ids.count(profileID) != 0; });
}

void OVCSyncManager::removeAllAcceptedInvitationProfileIDs() {
    acceptedInvitationProfileIDs_.setValue({});
}

}  // namespace orv
