#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orv {

// The maker-side user id the cloud user record carries, and which cloud users have it
// synchronised. Without online banking the id is made here: a new UUID kept in the app-wide
// settings ("KestrixUserId") the first time it is asked for. Safe from any thread.
class OVKestrixUserIdHelper {
public:
    // The id, made and stored when missing.
    std::string KestrixUserId();
    // True when the cloud user id is not empty and the id recorded as synchronised for it is
    // missing or differs from the current one.
    bool hasChangesForOVCUserId(const std::optional<std::string>& cloudUserId);
    // Records the current id as synchronised for the cloud user.
    void saveSyncedKestrixUserIdWithOVCUserId(const std::optional<std::string>& cloudUserId);

private:
    std::mutex mutex_;
};

}  // namespace orv
