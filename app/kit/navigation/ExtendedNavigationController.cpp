/*
 * Asks the top controller before each push or pop and lets it refuse. Operations started in code
 * set perfromingOperation_, which lets navigationBarShouldPopItem tell them from a tap on the back
 * item. A refused push leaves the stack alone, and a refused pop returns null or an empty list.
 */
#include "app/kit/navigation/ExtendedNavigationController.h"

namespace orv {

bool ExtendedNavigationController::isAllowedOperation(int64_t operation) {
    auto top = topViewController();
    auto veto = std::dynamic_pointer_cast<ExtendedNavigationOperationVeto>(top);
    // A top controller without the veto interface, or no top controller at all, allows everything.
    return !veto || veto->extendedNavigationController(*this, operation);
}

void ExtendedNavigationController::pushViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated) {
    if (!isAllowedOperation(kOperationPush)) {
        return;
    }
    // Unlike the pops, a push clears the flag itself as soon as the base call returns.
    perfromingOperation_ = true;
    ui::NavigationController::pushViewController(controller, animated);
    perfromingOperation_ = false;
}

// A pop started in code keeps the flag until the bar asks to pop its item.
std::shared_ptr<ui::ViewController> ExtendedNavigationController::popViewControllerAnimated(
    bool animated) {
    if (!isAllowedOperation(kOperationPop)) {
        return nullptr;
    }
    perfromingOperation_ = true;
    return ui::NavigationController::popViewControllerAnimated(animated);
}

std::vector<std::shared_ptr<ui::ViewController>> ExtendedNavigationController::popToViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated) {
    if (!isAllowedOperation(kOperationPop)) {
        return {};
    }
    perfromingOperation_ = true;
    return ui::NavigationController::popToViewController(controller, animated);
}

std::vector<std::shared_ptr<ui::ViewController>>
ExtendedNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (!isAllowedOperation(kOperationPop)) {
        return {};
    }
    perfromingOperation_ = true;
    return ui::NavigationController::popToRootViewControllerAnimated(animated);
}

bool ExtendedNavigationController::navigationBarShouldPopItem(ui::NavigationBar& /*bar*/,
                                                              ui::NavigationItem& /*item*/) {
    if (perfromingOperation_) {
        // The flag answers for one request only, so the next back tap is treated as the user's.
        perfromingOperation_ = false;
        return true;
    }
    // The user tapped the back item: the whole stack goes back to its root.
    if (!isAllowedOperation(kOperationPop)) {
        return false;
    }
    // This asks the veto a second time for the same tap.
    popToRootViewControllerAnimated(true);
    return true;
}

}  // namespace orv
