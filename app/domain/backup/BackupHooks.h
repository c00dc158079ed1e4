#pragma once

#include <functional>
#include <string>

namespace orv {

// What the backup screens ask of later libraries, which register their implementations at
// start-up. A missing member is passed over: no profile counts as shared with this user, and no
// online-banking work is stopped. (Online banking forgets a profile's load state and the sync
// services hear of a restored profile through the profile store's hooks.)
struct BackupHooks {
    // Whether the profile of that key was shared with this user by its owner.
    std::function<bool(const std::string& profileKey)> isInvitedProfile;
    // Stops every running online-banking operation.
    std::function<void()> cancelAllOnlineBankingOperations;

    static BackupHooks& shared();
};

}  // namespace orv
