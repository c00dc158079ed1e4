/*
 * Forwards the ledger's wait requests to the shared ActivityManager, keeping no state of its own,
 * once registerWithLedger() has installed an instance.
 */
#include "app/kit/common/ActivityLedgerWaitView.h"

#include <memory>

#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/WaitView.h"

namespace orv {

void ActivityLedgerWaitView::showWithSubText(const std::string& subText) {
    ActivityManager& manager = ActivityManager::sharedInstance();
    manager.showWaitView();
    // The view is fetched after the show request, and a manager without one just drops the text.
    if (const auto& view = manager.waitView()) {
        view->setSubText(subText);
    }
}

void ActivityLedgerWaitView::setSubText(const std::string& subText) {
    if (const auto& view = ActivityManager::sharedInstance().waitView()) {
        view->setSubText(subText);
    }
}

void ActivityLedgerWaitView::hide() {
    ActivityManager::sharedInstance().hideWaitView();
}

void ActivityLedgerWaitView::registerWithLedger() {
    LedgerWaitView::setShared(std::make_shared<ActivityLedgerWaitView>());
}

}  // namespace orv
