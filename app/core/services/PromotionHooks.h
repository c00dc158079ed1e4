#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace ui {
class ViewController;
}

namespace orv {

// What the start-up prompts ask of subsystems that come later than the shell: the first-run
// guide and the version check of the More menu, the cloud account session for the e-mail
// reminder, and the request for sales and promotions. Each is registered by its owner's start-up function; until then it is null and the
// prompt it serves never shows. Tests register fakes.

// Told when the first-run guide has finished.
class HelpGuideCoordinatorDelegate {
public:
    virtual ~HelpGuideCoordinatorDelegate() = default;
    virtual void helpGuideCoordinatorDidFinish() = 0;
};

// The first-run guide's coordinator. While the guide is up it sets the application delegate's
// showFirstRunGuide; when the guide finishes it stores the guide as completed
// (AppWideSettings::setFirstRunGuideNeedShow(false)), clears the flag and tells its delegate.
class HelpGuideCoordinating {
public:
    virtual ~HelpGuideCoordinating() = default;
    virtual void presentStartGuidline() = 0;
};

// The cloud account session as the e-mail reminder reads it, and the reminder's alert.
class VerifyEmailSessionHook {
public:
    virtual ~VerifyEmailSessionHook() = default;
    virtual bool isLoggedIn() const = 0;
    virtual bool isEmailVerified() const = 0;
    // When the user signed in; none when unknown (read as the date 0).
    virtual std::optional<fnd::Date> signInDate() const = 0;
    // The user's ids for the reminder's log line.
    virtual std::string userId() const { return std::string(); }
    virtual std::string cognitoUserId() const { return std::string(); }
    // Presents the alert that asks the user to verify the address.
    virtual void presentVerifyEmailAlert(ui::ViewController& presenter) = 0;
};

struct PromotionHooks {
    // Makes the guide's coordinator with the delegate it tells when done (held weakly by it).
    std::function<std::shared_ptr<HelpGuideCoordinating>(
        const std::weak_ptr<HelpGuideCoordinatorDelegate>& delegate)>
        makeHelpGuideCoordinator;
    // The version checker's checkForUpdatesIfNeeded (main thread).
    std::function<void()> checkForUpdatesIfNeeded;
    std::shared_ptr<VerifyEmailSessionHook> accountSession;
    // Presents the full-screen request for e-mails about sales and promotions (the privacy
    // library's page); the manager asks for it while SettingsHandler::needShowSalesAndPromotions.
    std::function<void()> showSalesAndPromotions;

    // Registration happens at start-up on the main thread, before the launch.
    static PromotionHooks& shared();
    // Forgets every registration (between tests).
    static void reset();
};

}  // namespace orv
