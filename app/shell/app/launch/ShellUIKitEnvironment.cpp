/*
 * Answers the UI kit's questions about the running application by forwarding them: action reports
 * to the user-action registry, split-screen and keyboard requests to the current application
 * delegate, and main view and bar requests to the tab bar controller. The delegate is looked up at
 * each call and the controller is held weakly, so either may be absent; the answer is then null or
 * false. registerShared() installs the object in the kit and routes alerts the same way.
 */
#include "app/shell/app/launch/ShellUIKitEnvironment.h"

#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/navigation/CustomTabBarController.h"
#include "app/kit/services/AppAlerts.h"
#include "app/kit/services/BadgeView.h"
#include "app/kit/services/OVBadgeLabel.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "platform/ui/TabBarController.h"

namespace orv {

ShellUIKitEnvironment::ShellUIKitEnvironment(
    std::shared_ptr<OVUserActionsHandler> userActionHandler)
    : userActionHandler_(std::move(userActionHandler)) {}

void ShellUIKitEnvironment::setUserActionHandler(std::shared_ptr<OVUserActionsHandler> handler) {
    // A null handler is ignored, because the handle methods below call through the pointer without
    // checking it.
    if (handler) {
        userActionHandler_ = std::move(handler);
    }
}

std::shared_ptr<ui::View> ShellUIKitEnvironment::mainTabbarControllerView() const {
    auto tabs = tabs_.lock();
    return tabs ? tabs->view() : nullptr;
}

std::shared_ptr<BadgeViewing> ShellUIKitEnvironment::makeBadgeView(const std::string& text) const {
    return ui::create<BadgeView>(text);
}

std::shared_ptr<ui::Label> ShellUIKitEnvironment::makeBadgeLabel() const {
    auto label = ui::create<OVBadgeLabel>();
    label->setTextAlignment(fnd::TextAlignment::Center);
    // The label is created in code, not loaded from a nib, so this call has to be made by hand.
    label->awakeFromNib();
    return label;
}

std::shared_ptr<ui::TabBar> ShellUIKitEnvironment::currentTabBar() const {
    auto tabs = tabs_.lock();
    // Casting a null pointer gives null, so an absent controller falls through to the last line,
    // as does a controller of another class.
    if (auto custom = std::dynamic_pointer_cast<CustomTabBarController>(tabs)) {
        return custom->getCurrentTabBar();
    }
    return tabs ? tabs->tabBar() : nullptr;
}

bool ShellUIKitEnvironment::showOnSplitScreen() const {
    auto delegate = CommonAppDelegate::shared();
    return delegate && delegate->showOnSplitScreen();
}

void ShellUIKitEnvironment::setShowOnSplitScreen(bool split) {
    if (auto delegate = CommonAppDelegate::shared()) {
        delegate->setShowOnSplitScreen(split);
    }
}

std::shared_ptr<ui::View> ShellUIKitEnvironment::calculatorKeyboard() {
    auto delegate = CommonAppDelegate::shared();
    return delegate ? delegate->keyboardForPopover() : nullptr;
}

void ShellUIKitEnvironment::handleStartAction(int32_t actionType) {
    userActionHandler_->handleStartAction(actionType);
}

void ShellUIKitEnvironment::handleAction(int32_t actionType) {
    userActionHandler_->handleAction(actionType);
}

void ShellUIKitEnvironment::handleCancelAction(int32_t actionType) {
    userActionHandler_->handleCancelAction(actionType);
}

std::shared_ptr<ShellUIKitEnvironment> ShellUIKitEnvironment::registerShared() {
    auto environment =
        std::make_shared<ShellUIKitEnvironment>(std::make_shared<OVUserActionsHandler>());
    UIKitEnvironment::setShared(environment);
    // Alerts from screens and services without a screen to present from go over whatever the
    // running application's delegate shows on top.
    AppAlerts::setPresenter([](const std::shared_ptr<OVAlertModel>& model) {
        // With no delegate the alert is dropped, not queued.
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->presentAlertModel(model);
        }
    });
    return environment;
}

}  // namespace orv
