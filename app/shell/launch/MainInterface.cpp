/*
 * Makes the window's initial controller directly, but looks the log-in controller up in
 * ControllerRegistry, so that one must be registered before it is asked for.
 */
#include "app/shell/launch/MainInterface.h"

#include "app/shell/launch/InitialViewController.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/NavigationController.h"

namespace orv {

std::shared_ptr<InitialViewController> MainInterface::instantiateInitialViewController() {
    return ui::create<InitialViewController>();
}

std::shared_ptr<ui::NavigationController> MainInterface::instantiateAuthNavigationController() {
    auto controller = ControllerRegistry::instantiate(kAuthControllerID);
    if (!controller) {
        return nullptr;
    }
    // A registered navigation controller is returned as it is, since wrapping it would nest one
    // navigation controller inside another.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        return navigation;
    }
    return ui::create<ui::NavigationController>(controller);
}

}  // namespace orv
