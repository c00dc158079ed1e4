#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"

namespace ui {
class NavigationController;
class View;
class ViewController;
}  // namespace ui

namespace orv {

// The cloud service account as the More menu and the help guide read it.
class MoreAccountSession {
public:
    virtual ~MoreAccountSession() = default;
    virtual bool isLoggedIn() const = 0;
    virtual std::string userName() const = 0;
    virtual std::string email() const = 0;
    virtual bool isEmailVerified() const = 0;
    // The stored sign-in expired: the user must sign in again.
    virtual bool needsReLogIn() const = 0;
};

// The sign-in and registration flow of the cloud account on a navigation controller.
class SignInCoordinating {
public:
    virtual ~SignInCoordinating() = default;
    // The registration flow.
    virtual void start() = 0;
    // The account screen in sign-in mode.
    virtual void presentAWSAuthorization() = 0;
    // Sign-in pre-filled with the address, for an expired sign-in.
    virtual void startForReLogInWithUserEmail(const std::string& email) = 0;
};

// The consents page of the help guide: a view that lists the purposes to accept.
class ConsentsListPage {
public:
    virtual ~ConsentsListPage() = default;
    virtual std::shared_ptr<ui::View> view() = 0;
    // The purposes the user left switched on.
    virtual std::vector<int64_t> activePurposeTypes() const = 0;
    virtual void updateActivePurposes() = 0;
};

// What the More menu asks of subsystems that come later: the iCloud sync's technical line for
// support and the reset of its check date, the cloud service client's device line, the name of
// the sync service switched on, the cloud account session with its sign-in and profile flows,
// the sync settings screen, the data-processing consents and the user's region. Each is
// registered by its owner's start-up function; until then the lines are empty, the reset does
// nothing, the sync service reads as the localised "DisabledTitle", the user is signed out, no
// agreement is missing and the region is unknown. Tests register fakes.
struct MoreHooks {
    // One line of device and iCloud sync state for support.
    std::function<std::string()> iCloudTechnicalInformation;
    // Forgets when the iCloud state was last checked, so the next check runs at once.
    std::function<void()> resetiCloudCheckDate;
    // The device description the online-banking log gets before diagnostic data is sent.
    std::function<std::string()> deviceInfo;
    // "iCloud", the product name for the cloud service, or none when no sync service is on.
    std::function<std::string()> activeSyncServiceTypeName;

    // The cloud account session; none: signed out.
    std::shared_ptr<MoreAccountSession> accountSession;
    // Makes the sign-in coordinator on a navigation controller; `authorized` runs after a
    // successful sign-in. None: the account rows and links do nothing.
    std::function<std::shared_ptr<SignInCoordinating>(
        const std::shared_ptr<ui::NavigationController>& navigation,
        std::function<void()> authorized)>
        makeSignInCoordinator;
    // Starts the cloud account screen from `navigation` (a popover from `sourceView` at
    // `sourceRect` on a tablet), at its two-factor settings when asked.
    std::function<void(const std::shared_ptr<ui::NavigationController>& navigation,
                       const std::shared_ptr<ui::View>& sourceView, const fnd::Rect& sourceRect,
                       bool needOpenMFASettings)>
        startCloudProfile;
    // The sync settings screen in its navigation controller; none: nothing opens.
    std::function<std::shared_ptr<ui::ViewController>()> makeSyncSettingsScreen;
    // Whether an active purpose of the data-processing agreement is not accepted yet (none:
    // everything is accepted).
    std::function<bool()> hasNotAcceptedAgreement;
    // Records the consents to the purposes given.
    std::function<void(const std::vector<int64_t>& purposeTypes)> acceptConsentWithTypes;
    // The consents list of the guide's last page, its requests handled by a data-protection
    // flow on `navigation`.
    std::function<std::shared_ptr<ConsentsListPage>(
        const std::shared_ptr<ui::NavigationController>& navigation)>
        makeConsentsListPage;
    // Calls the handler once, on any queue, with the user's two-letter region (upper case).
    // None: the region stays unknown.
    std::function<void(std::function<void(const std::string&)>)> getLocation;

    // Registration happens at start-up on the main thread, before the launch.
    static MoreHooks& shared();
    // Forgets every registration (between tests).
    static void reset();

    // The registered answers, or their null forms.
    static std::string iCloudTechnicalLine();
    static std::string deviceLine();
    static std::string syncServiceName();
    static void resetiCloudDate();
    static bool isLoggedIn();
    static bool agreementMissing();
};

}  // namespace orv
