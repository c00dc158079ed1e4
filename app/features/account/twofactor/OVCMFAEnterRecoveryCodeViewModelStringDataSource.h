#pragma once

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

// The texts of the set-up's confirmation code: "MFASetupEnterCode", the rescan link
// "MFASetupRescanCode1" and a blank, then "MFASetupRescanCode2".
class OVCMFAEnterRecoveryCodeViewModelStringDataSource : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string navigationTitle() const override;
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override;
    std::string additionalActionUrlTitle() const override;
    std::string nextButtonTitle() const override;
};

}  // namespace orv
