#pragma once

#include <string>

#include "platform/foundation/Device.h"

namespace fnd::testing {

// Sets the device's idiom (and name) for one test and restores the previous ones afterwards.
class DeviceScope {
public:
    explicit DeviceScope(UserInterfaceIdiom idiom)
        : previousIdiom_(Device::userInterfaceIdiom()), previousName_(Device::name()) {
        Device::setUserInterfaceIdiom(idiom);
    }
    DeviceScope(UserInterfaceIdiom idiom, std::string name) : DeviceScope(idiom) {
        Device::setName(std::move(name));
    }
    ~DeviceScope() {
        Device::setUserInterfaceIdiom(previousIdiom_);
        Device::setName(previousName_);
    }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

private:
    UserInterfaceIdiom previousIdiom_;
    std::string previousName_;
};

}  // namespace fnd::testing
