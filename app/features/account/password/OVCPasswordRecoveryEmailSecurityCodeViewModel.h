#pragma once

#include <string>

#include "app/features/account/password/OVCPasswordRecoverySecurityCodeViewModel.h"

namespace orv {

// "AWSRestorePasswordCodeMessageEmail" filled with the address.
class OVCPasswordRecoveryEmailSecurityCodeViewModel : public OVCPasswordRecoverySecurityCodeViewModel {
public:
    std::string infoTitle() const override;
};

}  // namespace orv
