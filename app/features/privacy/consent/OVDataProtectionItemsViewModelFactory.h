#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class OVDataProtectionBaseItemViewModel;

// The item model of a purpose type: 0 app analytics, 1 cloud sync, 2 online banking; none for
// any other type. The analytics and online-banking models write the device identity the
// application registered (setDeviceIdSource) into their requests.
class OVDataProtectionItemsViewModelFactory {
public:
    static std::shared_ptr<OVDataProtectionBaseItemViewModel> viewModelByType(int64_t type);
    // Registered at start-up; unset, the consent manager's device identity.
    static void setDeviceIdSource(std::function<std::string()> source);
};

}  // namespace orv
