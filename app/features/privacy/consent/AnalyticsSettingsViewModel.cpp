/*
 * Decides what a flip of the analytics switch leads to and keeps the screen in step with the
 * stored choice. Switching on without consent stops at the consent dialog, and the coordinator's
 * delegate calls later finish or undo the flip. A change of the choice comes back as a
 * notification, which makes the model read the choice again and pass it to the screen. The screen
 * is held weakly, so updates are dropped once it has gone.
 */
#include "app/features/privacy/consent/AnalyticsSettingsViewModel.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/NavigationController.h"

namespace orv {

AnalyticsSettingsViewModel::AnalyticsSettingsViewModel(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // The observer captures a raw pointer; it is removed before the model goes.
    observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
        notifications::kAnalyticsSystemChangeStateNotification, nullptr,
        &fnd::OperationQueue::mainQueue(), [this](const fnd::Notification&) { updateEnabledState(); });
}

AnalyticsSettingsViewModel::~AnalyticsSettingsViewModel() {
    fnd::NotificationCenter::defaultCenter().removeObserver(observer_);
}

// Each dependency is tested separately, so a caller can replace one and leave the others to the
// shared managers.
bool AnalyticsSettingsViewModel::isAnalyticsEnabled() const {
    return dependencies_.isAnalyticsEnabled
               ? dependencies_.isAnalyticsEnabled()
               : AnalyticsManager::sharedManager()->isAnalyticSystemsEnabled();
}

void AnalyticsSettingsViewModel::updateEnabledState() {
    if (auto screen = analyticsUiDelegate_.lock()) {
        screen->analyticsSettingsViewModelUpdateEnabledState(isAnalyticsEnabled());
    }
}

void AnalyticsSettingsViewModel::stateChanged(bool on) {
    if (on) {
        const bool accepted = dependencies_.isConsentAccepted
                                  ? dependencies_.isConsentAccepted()
                                  : GDPRManager::sharedManager().isAgreementAcceptedWithType(0);
        if (!accepted) {
            if (auto coordinator = dataProtectionCoordinator()) {
                coordinator->presentPurposeSmallViewControllerWithType(0);
            }
            // Nothing is enabled yet; the accepted callback does that after the user agrees.
            return;
        }
    }
    enableAnalytics(on);
}

// Does not check consent itself: callers that switch on must have settled it first, as
// stateChanged and the accepted callback do.
void AnalyticsSettingsViewModel::enableAnalytics(bool on) {
    if (dependencies_.setAnalyticsEnabled) {
        dependencies_.setAnalyticsEnabled(on);
    } else if (on) {
        AnalyticsManager::sharedManager()->enableAnalyticSystems();
    } else {
        AnalyticsManager::sharedManager()->disableAnalyticSystems();
    }
}

std::shared_ptr<OVDataProtectionCoordinator> AnalyticsSettingsViewModel::dataProtectionCoordinator() {
    if (!coordinator_) {
        auto screen = analyticsUiDelegate_.lock();
        auto navigation = screen ? screen->analyticsSettingsViewModelNavigationController() : nullptr;
        // Nothing is cached without a navigation controller, so a later call can still succeed.
        // Once made, the coordinator is kept with the controller it was given.
        if (!navigation) return nullptr;
        coordinator_ = std::make_shared<OVDataProtectionCoordinator>(navigation);
        // The model must be owned by a shared_ptr here, otherwise weak_from_this() is empty and
        // the user's answer would not reach it.
        coordinator_->setDelegate(weak_from_this());
    }
    return coordinator_;
}

std::shared_ptr<GDPRCoordinator> AnalyticsSettingsViewModel::gdprCoordinator() {
    if (!gdprCoordinator_) {
        auto screen = analyticsUiDelegate_.lock();
        auto navigation = screen ? screen->analyticsSettingsViewModelNavigationController() : nullptr;
        if (!navigation) return nullptr;
        gdprCoordinator_ = std::make_shared<GDPRCoordinator>(navigation);
    }
    return gdprCoordinator_;
}

void AnalyticsSettingsViewModel::dataProtectionCoordinatorAcceptedConsentWithType(int64_t) {
    enableAnalytics(true);
}

// The stored choice was not touched, so no notification would follow; the screen is told directly
// to turn its switch off.
void AnalyticsSettingsViewModel::dataProtectionCoordinatorCancelledConsentWithType(int64_t) {
    if (auto screen = analyticsUiDelegate_.lock()) {
        screen->analyticsSettingsViewModelUpdateEnabledState(false);
    }
}

}  // namespace orv
