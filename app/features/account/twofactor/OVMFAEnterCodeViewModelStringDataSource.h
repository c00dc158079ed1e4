#pragma once

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

// The texts of the older two-factor code page: the lost-device link is "MFAEnterRecoveryKey1"
// and a line break, then "MFASubmitRecoveryKeyButton".
class OVMFAEnterCodeViewModelStringDataSource : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override;
    std::string additionalActionUrlTitle() const override;
    std::string navigationTitle() const override { return ""; }
    std::string nextButtonTitle() const override;
};

}  // namespace orv
