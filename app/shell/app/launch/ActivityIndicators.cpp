/*
 * Lets code on any thread drive the network indicator and the sync counter, by bringing the work
 * to the main queue. The network functions set a plain on or off state, while the sync functions
 * add to a count and then have the iCloud indicator reload.
 */
#include "app/shell/app/launch/ActivityIndicators.h"

#include <memory>

#include "app/shell/app/launch/AppDelegate.h"
#include "app/kit/services/NavigationScreens.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace orv {
namespace {

void setNetworkActivityIndicatorVisible(bool visible) {
    if (!fnd::isMainThread()) {
        fnd::DispatchQueue::main().async(
            [visible] { setNetworkActivityIndicatorVisible(visible); });
        return;
    }
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
}

// The counter is the delegate's and belongs to the main thread: every change is queued there,
// so changes from several threads never race.
void changeSyncActivity(int delta) {
    fnd::DispatchQueue::main().async([delta] {
        auto delegate = std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared());
        // Without a shared delegate of this type the change is dropped.
        if (!delegate) {
            return;
        }
        // Reading and writing happen in one queued block, and the setter stops at 0: two begins
        // followed by three ends give 1, 2, 1, 0, 0.
        delegate->setIndicatorShowSyncRun(delegate->indicatorShowSyncRun() + delta);
        if (auto indicator = delegate->iCloudIndicatorDelegate()) {
            indicator->reloadSyncIndicator();
        }
    });
}

}  // namespace

void showNetworkActivityIndicator() {
    setNetworkActivityIndicatorVisible(true);
}

void hideNetworkActivityIndicator() {
    setNetworkActivityIndicatorVisible(false);
}

void beginSyncActivity() {
    changeSyncActivity(1);
}

void endSyncActivity() {
    changeSyncActivity(-1);
}

}  // namespace orv
