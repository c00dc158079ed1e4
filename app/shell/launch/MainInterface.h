#pragma once

#include <memory>

namespace ui {
class NavigationController;
}

namespace orv {

class InitialViewController;

// The main interface resource: the window's initial controller, made in
// code, and the controllers the delegate instantiates by identifier. A
// controller named by an identifier is a layout of ui::Layouts registered
// under that identifier by the library that builds the screen.
class MainInterface {
public:
    // The password screen: a navigation controller whose root is the
    // profile log-in screen.
    static constexpr const char* kAuthControllerID = "AuthControllerID";

    static std::shared_ptr<InitialViewController> instantiateInitialViewController();
    // The layout registered as kAuthControllerID: its navigation controller,
    // or its first controller wrapped in a new one; null when none is
    // registered.
    static std::shared_ptr<ui::NavigationController> instantiateAuthNavigationController();
};

}  // namespace orv
