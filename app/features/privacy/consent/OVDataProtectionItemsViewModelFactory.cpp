/*
 * Makes the model for a purpose type, handing the mail-based ones a function that yields the
 * device id. That function comes from a replaceable process-wide source.
 */
#include "app/features/privacy/consent/OVDataProtectionItemsViewModelFactory.h"

#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/privacy/consent/OVDataProtectionCloudSyncViewModel.h"
#include "app/features/privacy/consent/OVDataProtectionMailItemViewModel.h"

namespace orv {

namespace items_factory_detail {

// Returns a reference to one static, so the setter's change is seen by later calls; models already
// made keep their copy.
std::function<std::string()>& deviceIdSource() {
    static std::function<std::string()> source;
    return source;
}

}  // namespace items_factory_detail

void OVDataProtectionItemsViewModelFactory::setDeviceIdSource(std::function<std::string()> source) {
    items_factory_detail::deviceIdSource() = std::move(source);
}

std::shared_ptr<OVDataProtectionBaseItemViewModel>
OVDataProtectionItemsViewModelFactory::viewModelByType(int64_t type) {
    std::function<std::string()> deviceId = items_factory_detail::deviceIdSource();
    // An unset or emptied source falls back to the manager, asked only when the id is needed.
    if (!deviceId) deviceId = [] { return GDPRManager::sharedManager().deviceId(); };
    switch (type) {
    case 0:
        return std::make_shared<OVDataProtectionAppAnaliticsViewModel>(deviceId);
    case 1:
        return std::make_shared<OVDataProtectionCloudSyncViewModel>();
    case 2:
        return std::make_shared<OVDataProtectionOnlineBankingViewModel>(deviceId);
    default:
        return nullptr;
    }
}

}  // namespace orv
