#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ViewController.h"

namespace orv::testing {

// Registers a stand-in screen class under `name` unless a class of that name is registered
// already (the real one, when its library registered it in this test program).
template <typename T>
void registerScreen(const char* name) {
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, ui::ViewController>(name);
    }
}

}  // namespace orv::testing
