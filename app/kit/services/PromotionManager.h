#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/kit/services/OVPromotionCoordinator.h"
#include "app/kit/services/PromptsHook.h"
#include "app/core/services/PromotionHooks.h"

namespace orv {

class BadgeManager;
class OVUserActionsHandler;

// Decides, each time it is asked after a profile opened, which one of the start-up prompts to
// show, in a fixed order: the first-run guide, the offer to take over the older edition's data,
// what's new of a new version, the request for sales and promotions (until it was shown once);
// otherwise it starts the version check. It also turns some user
// actions (a saved transaction, a visit to the More tab) into the cloud account's e-mail
// reminder. One manager for the process, made during launch; main thread only.
class PromotionManager : public PromptsHook,
                         public HelpGuideCoordinatorDelegate,
                         public std::enable_shared_from_this<PromotionManager> {
public:
    static constexpr const char* kVerifyEmailLastDateShownKey = "OVVerifyEmailLastDateShownKey";
    // The e-mail reminder waits this long after the sign-in.
    static constexpr double kVerifyEmailMinimumInterval = 86400;
    // The reminder's alert follows its decision after this delay.
    static constexpr double kVerifyEmailAlertDelay = 1.0;
    // The version whose what's new also turns on the banking badges.
    static constexpr const char* kBankingBadgesVersion = "1.9";
    // The user actions that may bring the e-mail reminder: a transaction saved, the More tab
    // visited, and the reserved type.
    static constexpr int32_t kVerifyEmailActionTypes[] = {1, 5, 7};

    struct Dependencies {
        std::shared_ptr<PromotionAppDelegate> appDelegate;
        // The registry the manager observes for the e-mail reminder; none: not observed.
        std::shared_ptr<OVUserActionsHandler> userActionHandler;
        // Null: the process's badge manager, read when needed.
        std::shared_ptr<BadgeManager> badgeManager;
        // Null: the bundle's "CFBundleShortVersionString".
        std::function<std::string()> appVersion;
    };

    // The process's manager; null until the launch made it.
    static std::shared_ptr<PromotionManager> sharedManager();
    // Makes the process's manager once (later calls return the first, whatever they pass);
    // safe from any thread.
    static std::shared_ptr<PromotionManager> makeSharedManager(Dependencies dependencies);
    // A manager of its own (tests, and makeSharedManager); registers for the user actions.
    static std::shared_ptr<PromotionManager> create(Dependencies dependencies);
    // Forgets the process's manager (between tests).
    static void resetSharedManager();
    ~PromotionManager() override;

    const std::shared_ptr<OVPromotionCoordinator>& promotionCoordinator() const {
        return promotionCoordinator_;
    }
    // The first-run guide's coordinator, made on first use with this manager as its delegate;
    // null while the guide's owner has not registered.
    std::shared_ptr<HelpGuideCoordinating> helpGuideCoordinator();

    // Shows at most one prompt (see the class comment).
    void showPromotionsIfNeeded() override;
    // An opened transfer file: the offer to transfer, when still on screen, goes.
    void closeTransferAlertIfExists() override;
    // An older edition is installed, the user was never asked, and no transfer was started.
    bool needShowTransfer() const;
    // The delegate's what's new, then the open profile's count of loads set to 1.
    void showWhatsNew();
    // The guide finished: the next prompt in the order may follow.
    void helpGuideCoordinatorDidFinish() override;
    void openOldOrvaneForTransfer();
    // The e-mail reminder: when the cloud account is signed in for more than a day with an
    // unverified address and the reminder was not shown today, records today and presents the
    // reminder a second later; true when it does so.
    bool showVerifyEmailIfNeeds();

    explicit PromotionManager(Dependencies dependencies);

private:
    std::shared_ptr<BadgeManager> badgeManager() const;
    std::string appVersion() const;
    void checkForUpdates();

    Dependencies dependencies_;
    std::shared_ptr<OVPromotionCoordinator> promotionCoordinator_;
    std::shared_ptr<HelpGuideCoordinating> helpGuideCoordinator_;
    // The key the manager registers its user-action records under.
    std::shared_ptr<int> observerToken_ = std::make_shared<int>(0);
};

}  // namespace orv
