#pragma once

#include <string>

#include "app/features/account/password/OVCPasswordRecoverySecurityCodeViewModel.h"

namespace orv {

// "AWSRestorePasswordCodeMessagePhone" filled with the number.
class OVCPasswordRecoveryPhoneSecurityCodeViewModel : public OVCPasswordRecoverySecurityCodeViewModel {
public:
    std::string infoTitle() const override;
};

}  // namespace orv
