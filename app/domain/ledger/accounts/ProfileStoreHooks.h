#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

class UserAccount;

// What the profile store tells the layers above it, which register their implementations at
// start-up. A missing member makes the store pass over the work it serves.

// The sync-service facade: forwards a profile change to the active sync service.
class ProfileSyncFacade {
public:
    virtual ~ProfileSyncFacade() = default;
    virtual void addAccount(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void editAccount(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void deleteAccount(const std::shared_ptr<UserAccount>& account) = 0;
};

// Online banking: forgets what the bank providers keep of a deleted profile.
class ProfileOnlineBankingCleanup {
public:
    virtual ~ProfileOnlineBankingCleanup() = default;
    virtual void resetLoadInfoWithProfilePrimaryKey(const std::string& profileKey) = 0;
    virtual void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& profileKey) = 0;
};

struct ProfileStoreHooks {
    std::shared_ptr<ProfileSyncFacade> syncFacade;
    std::shared_ptr<ProfileOnlineBankingCleanup> onlineBanking;
    // Whether iCloud sync is on; off when not registered.
    std::function<bool()> useiCloud;
    // The application's reload of the profile opened last (after that profile was replaced).
    std::function<void()> reloadAccount;

    static ProfileStoreHooks current();
    static void setCurrent(ProfileStoreHooks hooks);
};

}  // namespace orv
