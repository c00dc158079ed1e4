#pragma once

#include <memory>

namespace ui {
class NavigationController;
}

namespace orv {

class InitialViewController;

// The main interface resource: the window's initial controller, made in
// code, and the controllers the delegate instantiates by identifier from the
// kit's ControllerRegistry, where the libraries that build the screens
// register them.
class MainInterface {
public:
    // The password screen: a navigation controller whose root is the
    // profile log-in screen.
    static constexpr const char* kAuthControllerID = "AuthControllerID";

    static std::shared_ptr<InitialViewController> instantiateInitialViewController();
    // The controller registered as kAuthControllerID: its navigation
    // controller, or the controller wrapped in a new one; null when none is
    // registered.
    static std::shared_ptr<ui::NavigationController> instantiateAuthNavigationController();
};

}  // namespace orv
