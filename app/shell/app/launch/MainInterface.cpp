/*
 * Chooses and unwraps the controllers the application starts with. The device kind decides which
 * root is made, and the tab bar lookup later recovers that choice from the root's dynamic type, so
 * a new kind of root needs a branch in both places. The log-in controller comes from the registry
 * instead and is wrapped only when needed.
 */
#include "app/shell/app/launch/MainInterface.h"

#include "app/shell/app/launch/InitialViewController.h"
#include "app/shell/app/navigation/CustomTabBarController.h"
#include "app/shell/app/navigation/InitialViewController_iPad.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"

namespace orv {

std::shared_ptr<ui::ViewController> MainInterface::instantiateInitialViewController() {
    if (ui::Environment::current().isPad()) {
        return ui::create<InitialViewController_iPad>();
    }
    return ui::create<InitialViewController>();
}

std::shared_ptr<ui::TabBarController> MainInterface::tabBarControllerOf(
    const std::shared_ptr<ui::ViewController>& root) {
    if (auto phone = std::dynamic_pointer_cast<InitialViewController>(root)) {
        return phone->tabBarController();
    }
    if (auto pad = std::dynamic_pointer_cast<InitialViewController_iPad>(root)) {
        return pad->tabBarController();
    }
    return nullptr;
}

std::shared_ptr<ui::NavigationController> MainInterface::instantiateAuthNavigationController() {
    auto controller = ControllerRegistry::instantiate(kAuthControllerID);
    if (!controller) {
        return nullptr;
    }
    // A registered navigation controller is returned as it is, so it is not nested inside a second
    // one; a plain screen becomes the root of a new one.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        return navigation;
    }
    return ui::create<ui::NavigationController>(controller);
}

}  // namespace orv
