#pragma once

#include <memory>

namespace ui {
class NavigationController;
class TabBarController;
class ViewController;
}  // namespace ui

namespace orv {

// The main interface resource: the window's initial controller, made in
// code, and the controllers the delegate instantiates by identifier from the
// kit's ControllerRegistry, where the libraries that build the screens
// register them.
class MainInterface {
public:
    // The password screen: a navigation controller whose root is the
    // profile log-in screen.
    static constexpr const char* kAuthControllerID = "AuthControllerID";

    // The window's root: InitialViewController on a phone,
    // InitialViewController_iPad on a tablet.
    static std::shared_ptr<ui::ViewController> instantiateInitialViewController();
    // The tab bar controller the root embeds (null for another controller).
    static std::shared_ptr<ui::TabBarController> tabBarControllerOf(
        const std::shared_ptr<ui::ViewController>& root);
    // The controller registered as kAuthControllerID: its navigation
    // controller, or the controller wrapped in a new one; null when none is
    // registered.
    static std::shared_ptr<ui::NavigationController> instantiateAuthNavigationController();
};

}  // namespace orv
