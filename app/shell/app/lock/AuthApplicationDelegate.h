#pragma once

#include <functional>
#include <memory>

namespace ui {
class AuthenticationContext;
class ViewController;
}  // namespace ui

namespace orv {

class OVAlertModel;
class UserAccount;

// What the profile lock asks of the application delegate. The delegate registers itself at
// start-up (setShared, held weakly); without one the lock uses the defaults below, which let
// every step succeed and do nothing else.
class AuthApplicationDelegate {
public:
    virtual ~AuthApplicationDelegate() = default;

    // A new authentication context for a biometric unlock; none when the device offers none.
    virtual std::shared_ptr<ui::AuthenticationContext> laContext();
    // Reopens the open profile database for the profile that has just become the last one;
    // false keeps the lock screen up.
    virtual bool reloadAccount() { return true; }
    // Whether opening the profile should show the wait view (the first start of a new version).
    virtual bool needShowWaitViewDuringUpdate() { return false; }
    // Opens the last profile after a correct entry; false keeps the lock screen up.
    virtual bool didAuthentication() { return true; }
    // Hides the privacy cover over the window.
    virtual void hideBackImage() {}
    // After the lock screen has gone, in this order.
    virtual void showUseiCloudIfNeed() {}
    virtual void checkLocalNotification() {}
    virtual void afterDidAuthentication() {}
    // The lock screen's navigation controller has been dismissed: the delegate forgets it.
    virtual void authNavigationControllerDidClose() {}
    // Shows an alert over whatever is on top.
    virtual void presentAlertModel(const std::shared_ptr<OVAlertModel>& /*model*/) {}

    // ---- The tablet's container around the password screen, closed by the password reset.
    // The controller presented around the password screen on a tablet; none elsewhere.
    virtual std::shared_ptr<ui::ViewController> backAuthViewController() { return nullptr; }
    // The controller behind that container; none when there is none. Once the container has
    // been dismissed, authNavigationControllerDidClose lets the delegate forget both.
    virtual std::shared_ptr<ui::ViewController> backBackgroundViewController() { return nullptr; }

    // The registered delegate, or a default one; never null.
    static std::shared_ptr<AuthApplicationDelegate> shared();
    static void setShared(std::weak_ptr<AuthApplicationDelegate> delegate);
};

// The profile screens the lock reaches (the profile list and the profile editor), registered
// by the screens that provide them. Without them the profile row and the new-profile row do
// nothing.
class AuthProfileScreens {
public:
    // Hears the chosen or created profile; none when the screen was left without one.
    using ProfileHandler = std::function<void(const std::shared_ptr<UserAccount>& profile)>;

    virtual ~AuthProfileScreens() = default;

    // The profile list as a selectable list (its editing blocked when asked), which reports
    // the chosen profile; the top controller when it comes in a navigation controller.
    virtual std::shared_ptr<ui::ViewController> makeProfileList(bool blockEditProfiles,
                                                                ProfileHandler handler) = 0;
    // The profile editor for a new profile.
    virtual std::shared_ptr<ui::ViewController> makeProfileEditor(ProfileHandler handler) = 0;

    static std::shared_ptr<AuthProfileScreens> shared();
    static void setShared(std::shared_ptr<AuthProfileScreens> screens);
};

// What the lock reads of the cloud account session.
class AuthCloudSession {
public:
    virtual ~AuthCloudSession() = default;
    virtual bool isLoggedIn() const = 0;
};

}  // namespace orv
