#pragma once

// Who takes part in a profile synchronised through the cloud service, as the members screen
// reads it: the owner first, then the members by name. `OVCSharedProfileOVCloudDataModel` reads
// them from the cloud engine's store and reloads when its user or sharing records change.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "platform/foundation/Error.h"

namespace orv {

class ImageTitleDetailCell;
class OVCUser;
class UserAccount;

// What the members screen asks of the sync switch, the cloud engine and the profile list. The
// standard set reaches OVCloudSyncManager, OVCSyncManager and the shared account provider; tests
// put their own in place.
struct SharedProfileServices {
    using ExcludeCompletion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    // 0 no sync, 1 iCloud, 2 the cloud service.
    std::function<int64_t()> serviceType;
    std::function<bool(const std::shared_ptr<UserAccount>& profile)> isProfileOwner;
    // Owner first, then the others by name.
    std::function<std::vector<std::shared_ptr<OVCUser>>(const std::string& profileID)> sharedUsers;
    std::function<std::shared_ptr<OVCUser>(const std::string& profileID)> ownerOf;
    // The completion may run on any thread.
    std::function<void(const std::shared_ptr<OVCUser>& user, const std::shared_ptr<UserAccount>& profile,
                       ExcludeCompletion)>
        excludeSharedUser;
    // Deletes this device's copy of a profile the user leaves: the open profile's database is
    // closed first, the deletion makes a silent backup and reaches the sync service, and another
    // profile is opened when the left one was open.
    std::function<void(const std::shared_ptr<UserAccount>& profile)> leaveProfile;
    // Opens a profile again after the open one was left; the shell sets it (empty: nothing).
    std::function<void()> reopenProfile;

    static SharedProfileServices standard();
    static SharedProfileServices& shared();
    static void setShared(SharedProfileServices services);
};

class OVCSharedProfileDataModel {
public:
    virtual ~OVCSharedProfileDataModel() = default;
    virtual bool isProfileOwner() const = 0;
    virtual size_t usersCount() const = 0;
    virtual void configureMemberAccountCell(ImageTitleDetailCell& cell, size_t index) const = 0;
    virtual double cellHeightForUserShareCell() const = 0;
    virtual bool isSharedUserAtIndex(size_t index) const = 0;
    virtual std::shared_ptr<OVCUser> userAtIndex(size_t index) const = 0;
    virtual const std::shared_ptr<UserAccount>& profile() const = 0;
    virtual void setProfile(std::shared_ptr<UserAccount> profile) = 0;
    virtual void setDidChangedHandler(std::function<void()> handler) = 0;
    // Takes a member out of the list shown (after a successful revocation).
    virtual void removeUser(const std::shared_ptr<OVCUser>& user) = 0;
};

class OVCSharedProfileOVCloudDataModel : public OVCSharedProfileDataModel {
public:
    bool isProfileOwner() const override;
    size_t usersCount() const override { return sharingUsers_.size(); }
    void configureMemberAccountCell(ImageTitleDetailCell& cell, size_t index) const override;
    double cellHeightForUserShareCell() const override { return 60; }
    bool isSharedUserAtIndex(size_t index) const override;
    std::shared_ptr<OVCUser> userAtIndex(size_t index) const override;
    const std::shared_ptr<UserAccount>& profile() const override { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> profile) override;
    void setDidChangedHandler(std::function<void()> handler) override { didChangedHandler_ = std::move(handler); }
    void removeUser(const std::shared_ptr<OVCUser>& user) override;

    void reloadData();
    const std::vector<std::shared_ptr<OVCUser>>& sharingUsers() const { return sharingUsers_; }

private:
    std::shared_ptr<UserAccount> profile_;
    std::vector<std::shared_ptr<OVCUser>> sharingUsers_;
    std::function<void()> didChangedHandler_;
    ScreenConnections connections_;
    bool observing_ = false;
};

}  // namespace orv
