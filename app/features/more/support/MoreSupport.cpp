/*
 * Connects the support services to the hooks and notifications that drive them. The version-check
 * hook looks up the checker when it runs, so registering starts no request.
 */
#include "app/features/more/support/MoreSupport.h"

#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/features/more/support/MacVersionPresenter.h"
#include "app/features/more/support/VersionChecker.h"
#include "app/core/services/PromotionHooks.h"
#include "app/kit/services/DiagnosticsHook.h"

namespace orv {

void MoreSupport::registerServices() {
    DiagnosticsHook::setShared(FeedbackSupportManager::sharedInstance());
    PromotionHooks::shared().checkForUpdatesIfNeeded = [] {
        VersionChecker::sharedInstance().checkForUpdatesIfNeeded();
    };
    MacVersionPresenter::startObserving();
}

}  // namespace orv
