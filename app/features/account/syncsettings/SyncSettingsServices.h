#pragma once

// What the sync settings ask of the sync-service switch, the account session, the two sync
// engines and the flows they start. The standard set reaches OVCloudSyncManager, OVCAuth,
// OVCSyncManager and CloudKitSyncManager and makes the sign-in, verification and invitation
// coordinators on the screen's navigation controller and opens the privacy page in the
// browser; the cloud-data rights screens and the profile password come from the program.
// Tests put their own in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class NavigationController;
}

namespace orv {

class OVProfileSyncProgress;
class UserAccount;

struct SyncSettingsServices {
    using Navigation = std::shared_ptr<ui::NavigationController>;
    using Done = std::function<void()>;

    // 0 no sync, 1 iCloud, 2 the cloud service.
    std::function<int64_t()> serviceType;
    // The completion runs on the main queue once the switch is done.
    std::function<void(int64_t type, Done)> setServiceType;
    std::function<bool()> isLoggedIn;
    std::function<bool()> needsReLogIn;
    std::function<bool()> isEmailVerified;
    // Marks the signed-in user's address as verified.
    std::function<void()> setEmailVerified;
    std::function<std::string()> userEmail;
    // Whether the interface the service speaks is reported as deprecated.
    std::function<bool()> isAPIDeprecated;
    std::function<bool()> isICloudAvailable;
    // The engines' status texts (none when they have none).
    std::function<std::optional<std::string>()> cloudSyncStatus;
    std::function<std::string()> iCloudSyncStatus;
    // Calls `changed` (on any thread) on each change of the status of the engine of `type`
    // (1 or 2) while the returned token lives; none when that engine is absent.
    std::function<std::shared_ptr<void>(int64_t type, std::function<void()> changed)> observeStatus;

    // The profiles the cloud engine synchronises (empty unless the service is 2).
    std::function<std::vector<std::shared_ptr<UserAccount>>()> allProfiles;
    std::function<std::string(const std::shared_ptr<UserAccount>&)> sharingInfo;
    std::function<bool(const std::shared_ptr<UserAccount>&)> isProfileOwn;
    std::function<bool(const std::shared_ptr<UserAccount>&)> hasSharingUsers;
    std::function<bool(const std::shared_ptr<UserAccount>&)> isSyncAvailable;
    std::function<bool(const std::string& profileID)> isProfileSentToServer;
    std::function<bool(const std::string& profileID)> isNewInvitationProfile;
    std::function<void(const std::string& profileID)> removeNewInvitationMark;
    std::function<std::shared_ptr<OVProfileSyncProgress>(const std::string& profileID)> syncProgress;
    // The key of the profile opened last (its password was given when it was opened).
    std::function<std::string()> lastOpenedProfileKey;

    // Flows started on the screen's navigation controller.
    std::function<void(const Navigation&, Done authorized)> startSignIn;
    std::function<void(const Navigation&, const std::string& email, Done authorized)> startReLogIn;
    std::function<void(const Navigation&, Done verified)> verifyEmail;
    std::function<void(const Navigation&, Done accepted)> startAcceptInvitation;
    // The cloud-data rights screens; none: the row opens nothing.
    std::function<void(const Navigation&)> startCloudData;
    std::function<void()> showPrivacy;
    // Asks the password of a protected profile before it is shared; `given` runs after the
    // right one. None: a protected profile other than the open one is not shared.
    std::function<void(const Navigation&, const std::shared_ptr<UserAccount>&, Done given)> askProfilePassword;
    // Device-to-device sync with nearby devices; none: the bar button is not offered.
    std::function<void(const Navigation&)> startPeerSync;
    // Ends the device-to-device session startPeerSync began (the settings going away).
    std::function<void()> stopPeerSync;

    static SyncSettingsServices standard();
    // The set the screen uses (the standard one until replaced).
    static SyncSettingsServices& shared();
    static void setShared(SyncSettingsServices services);
};

}  // namespace orv
