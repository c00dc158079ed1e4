/*
 * Keeps one process-wide map from identifiers to factories, which the static methods share.
 * Screens add their factories first; instantiate then looks one up and runs it.
 */
#include "app/kit/uikit/controllers/ControllerRegistry.h"

#include <map>

#include "platform/ui/ViewController.h"

namespace orv {
namespace {

std::map<std::string, ControllerRegistry::Factory>& controllerFactories() {
    // Built on first use, so start-up code can register factories whatever order the files are
    // initialised in.
    static std::map<std::string, ControllerRegistry::Factory> factories;
    return factories;
}

}  // namespace

void ControllerRegistry::add(std::string identifier, Factory factory) {
    controllerFactories()[std::move(identifier)] = std::move(factory);
}

void ControllerRegistry::remove(const std::string& identifier) {
    controllerFactories().erase(identifier);
}

bool ControllerRegistry::contains(const std::string& identifier) {
    return controllerFactories().count(identifier) != 0;
}

std::shared_ptr<ui::ViewController> ControllerRegistry::instantiate(const std::string& identifier) {
    auto found = controllerFactories().find(identifier);
    // An empty factory counts for contains but gives null here, because calling an empty
    // std::function throws.
    if (found == controllerFactories().end() || !found->second) {
        return nullptr;
    }
    // A copy, so that a factory that registers or removes identifiers cannot pull itself away.
    Factory factory = found->second;
    return factory();
}

}  // namespace orv
