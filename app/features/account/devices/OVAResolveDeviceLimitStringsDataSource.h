#pragma once

#include <cstdint>
#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"

namespace orv {

// The texts of the device-limit step.
class OVAResolveDeviceLimitStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    std::string infoText() const;
    // "LimitDevicesPerUserErrorMessage" with the limit.
    std::string hintTextWithLimit(int64_t limit) const;
};

}  // namespace orv
