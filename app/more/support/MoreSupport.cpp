/*
 * Connects the support features to the application: supplies the diagnostics object, routes the
 * update-check hook to the version checker, and starts the version presenter.
 */
#include "app/more/support/MoreSupport.h"

#include "app/more/support/FeedbackSupportManager.h"
#include "app/more/support/MacVersionPresenter.h"
#include "app/more/support/VersionChecker.h"
#include "app/services/PromotionHooks.h"
#include "app/shell/launch/ShellHooks.h"

namespace orv {

void MoreSupport::registerServices() {
    ShellHooks::shared().diagnostics = FeedbackSupportManager::sharedInstance();
    // The checker is looked up when the hook runs, not during registration.
    PromotionHooks::shared().checkForUpdatesIfNeeded = [] {
        VersionChecker::sharedInstance().checkForUpdatesIfNeeded();
    };
    MacVersionPresenter::startObserving();
}

}  // namespace orv
