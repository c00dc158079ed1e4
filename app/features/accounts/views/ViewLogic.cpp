/*
 * Decides when an account screen may load its data and whether a light refresh runs now, later or
 * at the next appearance. A notice passes the tab check first, then the three-second throttle, and
 * ends in the virtual liteDataReload; one that arrives while another tab is selected only leaves a
 * flag, which didAppear acts on once the interface is loaded. The timer and the backup observer
 * reach the object through weak_from_this, so it must be owned by a shared_ptr for them to work.
 */
#include "app/features/accounts/views/ViewLogic.h"

#include <cmath>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// The controllers whose class names decide canLoadData: the register of one account and the
// statement-import list. They live in libraries above this one, so they are known by name.
constexpr const char* kRegisterClassName = "BalanceViewController";
constexpr const char* kStatementImportClassName = "MainOfxViewController";

// A null controller counts as no import, so callers pass whatever is presented without checking
// it.
bool isStatementImport(const std::shared_ptr<ui::ViewController>& controller) {
    return controller && controller->isKindOf(kStatementImportClassName);
}

std::shared_ptr<ui::ViewController> windowRootPresented() {
    auto environment = UIKitEnvironment::shared();
    auto window = environment ? environment->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    return root ? root->presentedViewController() : nullptr;
}

}  // namespace

ViewLogic::~ViewLogic() {
    // Teardown drops the observers; a subclass's own targets went with its destructor.
    ViewLogic::clearTargets();
}

void ViewLogic::didLoad() {
    isViewLoaded_ = true;
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // Delivery on the main queue keeps processChangeProfile on the main thread wherever the notice
    // was posted from.
    backupObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        DatabaseProvider::kRestoreBackupNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weakSelf](const fnd::Notification&) {
            if (auto self = std::dynamic_pointer_cast<ViewLogic>(weakSelf.lock())) {
                self->processChangeProfile();
            }
        });
}

void ViewLogic::didAppear() {
    if (isLoadInterface_ && needLiteDataReload_) {
        liteDataReload();
    }
}

void ViewLogic::loadInterface() {
    isLoadInterface_ = true;
}

// Resetting the token makes a second call do nothing, which the destructor relies on after an
// explicit clear.
void ViewLogic::clearTargets() {
    if (backupObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(backupObserver_);
        backupObserver_.reset();
    }
}

// An override that skips the base leaves the flag set, and didAppear would then refresh again on
// later appearances.
void ViewLogic::liteDataReload() {
    needLiteDataReload_ = false;
}

bool ViewLogic::isSelectedTab() const {
    auto controller = viewController();
    if (!controller) {
        return false;
    }
    auto navigation = controller->navigationController();
    auto tabs = controller->tabBarController();
    if (!navigation || !tabs) {
        return false;
    }
    const auto& controllers = tabs->viewControllers();
    auto index = tabs->selectedIndex();
    if (index < 0 || index >= static_cast<int64_t>(controllers.size())) {
        return false;
    }
    // The tab holds the navigation controller, so a screen counts as selected at whatever depth of
    // that stack it sits.
    return controllers[static_cast<size_t>(index)] == navigation;
}

bool ViewLogic::canLoadData() const {
    auto controller = viewController();
    if (!controller) {
        return false;
    }
    auto environment = UIKitEnvironment::shared();
    auto navigation = controller->navigationController();
    // Tested before the tab rules, because a register presented over the window is not reached
    // through the selected tab.
    if (environment && environment->showOnSplitScreen() &&
        controller->isKindOf(kRegisterClassName)) {
        return navigation && windowRootPresented() == navigation;
    }
    if (ui::Environment::current().isPad()) {
        return isSelectedTab() && !isStatementImport(windowRootPresented());
    }
    std::shared_ptr<ui::ViewController> presented =
        navigation ? navigation->presentedViewController() : nullptr;
    // An import list wrapped in a navigation controller is found through its top screen; the
    // wrapper itself would not match the class name.
    if (auto presentedNavigation = std::dynamic_pointer_cast<ui::NavigationController>(presented)) {
        presented = presentedNavigation->topViewController();
    }
    return isSelectedTab() && !isStatementImport(presented);
}

void ViewLogic::liteSelectorPerformLogic() {
    if (!isSelectedTab()) {
        OV_LOG_DEBUG("liteSelectorPerformLogic: cant reload");
        needLiteDataReload_ = true;
        return;
    }
    auto now = fnd::Date::now();
    // Compared in whole seconds: a clock set back leaves a time in the future behind, which
    // would otherwise hold every refresh until the clock catches up.
    if (lastLitePerform_ && std::floor(lastLitePerform_->timeIntervalSince1970()) >
                                std::floor(now.timeIntervalSince1970())) {
        lastLitePerform_.reset();
    }
    if (lastLitePerform_) {
        double elapsed = now.timeIntervalSinceDate(*lastLitePerform_);
        // With a refresh at 0 s and a notice at 1 s, the delay is 3 - 1 = 2 s; a notice at 2 s
        // finds the flag set and adds nothing. At exactly 3 s this condition is false and the
        // refresh runs.
        if (elapsed < kLiteReloadInterval) {
            if (!startLitePerform_) {
                startLitePerform_ = true;
                OV_LOG_DEBUG("liteSelectorPerformLogic: waiting delay");
                std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
                fnd::DispatchQueue::main().asyncAfter(kLiteReloadInterval - elapsed, [weakSelf] {
                    if (auto self = std::dynamic_pointer_cast<ViewLogic>(weakSelf.lock())) {
                        // The delayed refresh runs whatever came in meanwhile.
                        self->startLitePerform_ = false;
                        // Going through the full check again matters if the user has changed tabs
                        // meanwhile: the refresh is then recorded, not run. The flag is dropped
                        // first so that a call arriving a little short of three seconds can book
                        // another delay.
                        self->liteSelectorPerformLogic();
                    }
                });
            }
            return;
        }
    }
    // Stored before the reload, so a notice raised during it is already throttled.
    lastLitePerform_ = now;
    startLitePerform_ = false;
    OV_LOG_DEBUG("liteSelectorPerformLogic: reload");
    liteDataReload();
}

bool ViewLogic::respondsTo(std::string_view selector) const {
    return selector == LogicObserver::kLiteSelectorPerformLogic ||
           LogicObserver::respondsTo(selector);
}

}  // namespace orv
