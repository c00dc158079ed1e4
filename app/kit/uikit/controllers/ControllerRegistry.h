#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace orv {

// The screens the application's interface resources name by identifier ("AuthControllerID"):
// each identifier maps to a factory that makes the controller, with its navigation controller
// when the resource wraps it in one. Screens register their factories from their library's
// start-up function; the presenter instantiates them by identifier and never names their
// classes. Main thread only.
class ControllerRegistry {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

    ControllerRegistry() = delete;

    // Registers (or replaces) the factory of `identifier`.
    static void add(std::string identifier, Factory factory);
    static void remove(const std::string& identifier);
    static bool contains(const std::string& identifier);
    // A new controller for `identifier`, or null when none is registered.
    static std::shared_ptr<ui::ViewController> instantiate(const std::string& identifier);
};

}  // namespace orv
