#pragma once

#include <string>

#include "platform/foundation/Device.h"

namespace fnd::testing {

// Sets the device's idiom (and name, or the longer side of its screen) for one test and
// restores the previous ones afterwards.
class DeviceScope {
public:
    explicit DeviceScope(UserInterfaceIdiom idiom)
        : previousIdiom_(Device::userInterfaceIdiom()),
          previousName_(Device::name()),
          previousLongerSide_(Device::screenLongerSide()) {
        Device::setUserInterfaceIdiom(idiom);
    }
    DeviceScope(UserInterfaceIdiom idiom, double screenLongerSide) : DeviceScope(idiom) {
        Device::setScreenLongerSide(screenLongerSide);
    }
    DeviceScope(UserInterfaceIdiom idiom, std::string name) : DeviceScope(idiom) {
        Device::setName(std::move(name));
    }
    ~DeviceScope() {
        Device::setUserInterfaceIdiom(previousIdiom_);
        Device::setName(previousName_);
        Device::setScreenLongerSide(previousLongerSide_);
    }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

private:
    UserInterfaceIdiom previousIdiom_;
    std::string previousName_;
    double previousLongerSide_;
};

}  // namespace fnd::testing
