#pragma once

#include <memory>
#include <string>

#include "app/core/storage/UserAccountStore.h"

namespace orv {

class User;

// What records ask of profile sharing (the sync-service switch), which lives above the model:
// whether a profile is shared with other users, and the user who made a shared transaction.
// Sharing registers an implementation at start-up, tests register fakes; until then no profile
// is shared and no user is found.
class ProfileSharingHooks {
public:
    virtual ~ProfileSharingHooks() = default;

    // Whether other users share the profile (only while the cloud service is the active sync
    // service); false for no profile.
    virtual bool hasSharingUsersForProfile(const UserAccountRecordPtr& profile) const;
    // The open profile's user of that id; none for the signed-in user unless `showCurrent`.
    virtual std::shared_ptr<User> getTransactionUserById(const std::string& userId,
                                                         bool showCurrent) const;

    // The registered hooks, or the defaults; never null.
    static std::shared_ptr<const ProfileSharingHooks> shared();
    // Registers hooks; null restores the defaults.
    static void setShared(std::shared_ptr<const ProfileSharingHooks> hooks);
};

}  // namespace orv
