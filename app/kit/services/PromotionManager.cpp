/*
 * Picks the start-up prompt by testing stored settings and the application delegate's flags in a
 * fixed order and returning at the first branch that applies. Each branch records its state before
 * it shows anything, so the next call, often made when the guide finishes, moves on to a later
 * branch. The delegate's transfer flag links the branches: the offer sets it, and later prompts
 * and the deferred version check read it. Separately, observed user actions lead to the e-mail
 * reminder, which is limited by a date in the user defaults.
 */
#include "app/kit/services/PromotionManager.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/services/AppInfo.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

// Guards sharedSlot(); hold it for as long as the returned reference is in use.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PromotionManager>& sharedSlot() {
    static std::shared_ptr<PromotionManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<PromotionManager> PromotionManager::sharedManager() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    return sharedSlot();
}

std::shared_ptr<PromotionManager> PromotionManager::makeSharedManager(Dependencies dependencies) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    if (!sharedSlot()) {
        // Runs with the mutex held, and the mutex is not recursive: create() must not reach
        // sharedManager().
        sharedSlot() = create(std::move(dependencies));
    }
    return sharedSlot();
}

void PromotionManager::resetSharedManager() {
    // Declared outside the locked block, so a last reference is dropped after the mutex is
    // released. The manager's destructor calls into the action registry and should not run under
    // the lock.
    std::shared_ptr<PromotionManager> previous;
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        previous = std::move(sharedSlot());
    }
}

// Registers here and not in the constructor, because the weak pointer the callback needs exists
// only once a shared_ptr owns the manager.
std::shared_ptr<PromotionManager> PromotionManager::create(Dependencies dependencies) {
    auto manager = std::make_shared<PromotionManager>(std::move(dependencies));
    if (const auto& handler = manager->dependencies_.userActionHandler) {
        // A strong capture would let the stored callback keep the manager alive, and the
        // destructor that removes the callback would not run.
        std::weak_ptr<PromotionManager> weakManager = manager;
        handler->addObserver(manager->observerToken_,
                             std::vector<int32_t>(std::begin(kVerifyEmailActionTypes),
                                                  std::end(kVerifyEmailActionTypes)),
                             [weakManager](int32_t /*actionType*/) {
                                 if (auto self = weakManager.lock()) {
                                     self->showVerifyEmailIfNeeds();
                                 }
                             });
    }
    return manager;
}

PromotionManager::PromotionManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      promotionCoordinator_(std::make_shared<OVPromotionCoordinator>(dependencies_.appDelegate)) {}

PromotionManager::~PromotionManager() {
    if (dependencies_.userActionHandler) {
        dependencies_.userActionHandler->removeObserver(observerToken_);
    }
}

std::shared_ptr<BadgeManager> PromotionManager::badgeManager() const {
    return dependencies_.badgeManager ? dependencies_.badgeManager : BadgeManager::sharedManager();
}

std::string PromotionManager::appVersion() const {
    return dependencies_.appVersion ? dependencies_.appVersion() : AppInfo::appVersion();
}

std::shared_ptr<HelpGuideCoordinating> PromotionManager::helpGuideCoordinator() {
    if (!helpGuideCoordinator_) {
        // Without a registered factory nothing is cached, so a later call tries again.
        if (const auto& make = PromotionHooks::shared().makeHelpGuideCoordinator) {
            helpGuideCoordinator_ = make(weak_from_this());
        }
    }
    return helpGuideCoordinator_;
}

// Turns false as soon as the offer is shown, before any answer, since showPromotionsIfNeeded()
// sets the delegate's transfer flag first.
bool PromotionManager::needShowTransfer() const {
    const auto& delegate = dependencies_.appDelegate;
    return AppWideSettings::needAskTransferFromOldOrvane() && delegate &&
           !delegate->isTransferRun();
}

void PromotionManager::showPromotionsIfNeeded() {
    const auto& delegate = dependencies_.appDelegate;
    if (!delegate) {
        return;
    }
    // Another prompt is on screen.
    if (delegate->showPermissionAlert() || delegate->showFirstRunGuide() ||
        delegate->showImageProcessing()) {
        return;
    }

    // The first-run guide. The version is stored first, so that what's new does not follow
    // the guide of a fresh installation.
    if (AppWideSettings::firstRunGuideNeedShow()) {
        AppWideSettings::setLastWhatsNewAppVersion(appVersion());
        // The version is already stored at this point, but the guide's flag stays set, so the
        // guide remains due after the transfer.
        if (delegate->isTransferRun()) {
            return;
        }
        if (auto guide = helpGuideCoordinator()) {
            guide->presentStartGuidline();
        }
        // Returns even without a coordinator: while the guide is due, nothing behind it in the
        // order shows.
        return;
    }

    // The offer to take over the older edition's data: asked once.
    if (needShowTransfer()) {
        // Set before the alert appears. Cancelling does not complete a transfer, so the next check
        // then stops later calls.
        delegate->setTransferRun(true);
        promotionCoordinator_->showTransferAlert();
        return;
    }

    // A transfer that runs, or an offer that was refused, holds everything else back for the
    // rest of the process.
    if (delegate->isTransferRun() && !delegate->isTransferCompleted()) {
        return;
    }

    // What's new, once per version.
    const std::string version = appVersion();
    const auto last = AppWideSettings::lastWhatsNewAppVersion();
    OV_LOG_DEBUG("version = " + version + " , lastVersion = " + last.value_or("(null)"));
    auto badges = badgeManager();
    // No stored version counts as a fresh start: the version is settled silently and the call goes
    // on to the prompts below.
    if (!last) {
        AppWideSettings::setLastWhatsNewAppVersion(version);
        if (badges) {
            badges->setShowBadgeNewGoalsInitialValue(false);
        }
    } else {
        // Plain inequality, not an ordering, so a downgrade counts too. An empty stored version
        // against "3.1" is changed: it gets stored and the badge starts on, but what's new is
        // skipped.
        const bool changed = *last != version;
        if (last->empty() || changed) {
            AppWideSettings::setLastWhatsNewAppVersion(version);
        }
        if (badges) {
            badges->setShowBadgeNewGoalsInitialValue(changed);
        }
        if (!last->empty() && changed) {
            // An exact match at the moment of the update: "1.8" to "1.9" turns the badges on,
            // while "1.8.1" to "1.9.1" or a jump from "1.8" to "2.0" does not.
            if (version == kBankingBadgesVersion && badges) {
                badges->setNeedShowBankingBages(true);
            }
            showWhatsNew();
            return;
        }
    }

    // The request for e-mails about sales and promotions, until it was shown once.
    if (const auto& showSales = PromotionHooks::shared().showSalesAndPromotions;
        showSales && SettingsHandler::needShowSalesAndPromotions()) {
        // Nothing here marks the request as shown; until the page does so, each call that gets
        // this far ends here without a version check.
        showSales();
        return;
    }

    checkForUpdates();
}

// The two queue hops put the check in a later turn of the main queue, so the transfer flag is read
// again there: a transfer may have started since the call.
void PromotionManager::checkForUpdates() {
    std::weak_ptr<PromotionManager> weakSelf = weak_from_this();
    fnd::DispatchQueue::global().async([weakSelf] {
        fnd::DispatchQueue::main().async([weakSelf] {
            auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            const auto& delegate = self->dependencies_.appDelegate;
            if (delegate && delegate->isTransferRun()) {
                return;
            }
            if (const auto& check = PromotionHooks::shared().checkForUpdatesIfNeeded) {
                check();
            }
        });
    });
}

void PromotionManager::closeTransferAlertIfExists() {
    promotionCoordinator_->closeTransferAlertIfExists();
}

void PromotionManager::showWhatsNew() {
    if (dependencies_.appDelegate) {
        dependencies_.appDelegate->showWhatsNewAlertIfNeed();
    }
    // The cast gives null when there is no default handler or it is of another type; the count is
    // then left alone.
    if (auto settings = std::dynamic_pointer_cast<SettingsHandler>(
            BaseSettingsHandler::defaultBaseSettingHandler())) {
        settings->setCountOfAppLoads(1);
    }
}

void PromotionManager::helpGuideCoordinatorDidFinish() {
    // Walks the order again from the top, so the guide must have cleared its need-show flag before
    // it reports, or it would be presented again.
    showPromotionsIfNeeded();
}

void PromotionManager::openOldOrvaneForTransfer() {
    promotionCoordinator_->openOldOrvaneForTransfer();
}

// The date is written only after every check has passed, so a refused request does not use up the
// day.
bool PromotionManager::showVerifyEmailIfNeeds() {
    auto session = PromotionHooks::shared().accountSession;
    if (!session || !session->isLoggedIn() || session->isEmailVerified()) {
        return false;
    }
    OV_LOG_INFO("PromotionManager: Verify email alert. User id = " + session->userId() +
                ", cognito id = " + session->cognitoUserId());
    const fnd::Date now = fnd::Date::now();
    // A sign-in date never set reads as the date 0, which is long enough ago.
    const double signedIn = session->signInDate().value_or(fnd::Date(0)).timeIntervalSince1970();
    // Exactly 86400 seconds passes and 86399 does not. A sign-in date in the future gives a
    // negative difference and is refused as well.
    if (now.timeIntervalSince1970() - signedIn < kVerifyEmailMinimumInterval) {
        return false;
    }
    OV_LOG_INFO("PromotionManager: Verify email alert. User last logged in date = " + std::to_string(signedIn));
    auto& defaults = OVUserDefaults::standardUserDefaults();
    // A missing value, or one that is not a date, counts as never shown. The comparison is by
    // calendar day, not by 24 hours: shown at 23:50, the reminder may return at 00:10.
    const fnd::Value lastShown = defaults.objectForKey(kVerifyEmailLastDateShownKey);
    if (lastShown.isDate() &&
        OVDateBounds::startOfDay(*lastShown.date()) == OVDateBounds::startOfDay(now)) {
        return false;
    }
    // Stored before the alert shows: a dismissed alert, or one that never shows, counts.
    defaults.setObject(fnd::Value(now), kVerifyEmailLastDateShownKey);
    defaults.synchronize();
    OV_LOG_INFO("PromotionManager: Show verify email alert.");
    // Weak, so the pending alert does not prolong the coordinator's life; if it is gone within the
    // second, nothing shows although the day is recorded.
    std::weak_ptr<OVPromotionCoordinator> weakCoordinator = promotionCoordinator_;
    fnd::DispatchQueue::main().asyncAfter(kVerifyEmailAlertDelay, [weakCoordinator] {
        if (auto coordinator = weakCoordinator.lock()) {
            coordinator->presentVerifyEmail();
        }
    });
    return true;
}

}  // namespace orv
