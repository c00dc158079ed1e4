#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace orv {

class UserAccount;

// What the profile screens ask of subsystems that come later: the cloud service's sync engine
// and sharing, the online-banking loads and the Today widget. Each part is registered by its
// owner and stays empty until then; an empty part answers as below.
struct ProfileScreensHooks {
    // ---- The cloud service's sharing.
    // The active sync service: 0 none, 1 iCloud, 2 the cloud service. Empty: 0.
    std::function<int64_t()> serviceType;
    // Whether the profile is owned by another user of the cloud service. Empty: nobody is.
    std::function<bool(const UserAccount& profile)> isInvitedProfile;
    // The sharing line of a profile (owner and number of other users). Empty: "".
    std::function<std::string(const UserAccount& profile, bool forSyncSettings)>
        sharingInfoStringForProfile;
    // The shared-profile screen for a profile. Empty or null: the share row opens nothing.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<UserAccount>&)>
        makeSharedProfileScreen;
    // ---- The cloud service's sync engine.
    // Whether the profile has been uploaded. Empty: no profile has.
    std::function<bool(const UserAccount& profile)> isProfileSendedToServer;
    // ---- Online banking.
    // Cancels every queued transaction-load operation. Empty: nothing to cancel.
    std::function<void()> cancelAllBankingOperations;
    // ---- The Today widget.
    // Whether the widget may show the profile's transactions. Empty: the editor has no Today
    // row.
    std::function<bool(const UserAccount& profile)> allowTodayWidgetTransactionsForAccount;
    // The widget's setting screen ("TodayWidgetSegue"), given its profile through
    // ProfileEditingScreen. Empty or null: the row opens nothing.
    std::function<std::shared_ptr<ui::ViewController>()> makeTodayWidgetScreen;

    static ProfileScreensHooks shared();
    static void setShared(ProfileScreensHooks hooks);

    // The answers with the defaults above filled in.
    int64_t syncServiceType() const { return serviceType ? serviceType() : 0; }
    bool invited(const UserAccount& profile) const {
        return isInvitedProfile && isInvitedProfile(profile);
    }
    std::string sharingLine(const UserAccount& profile) const {
        return sharingInfoStringForProfile ? sharingInfoStringForProfile(profile, true)
                                           : std::string();
    }
    bool sentToServer(const UserAccount& profile) const {
        return isProfileSendedToServer && isProfileSendedToServer(profile);
    }
};

}  // namespace orv
