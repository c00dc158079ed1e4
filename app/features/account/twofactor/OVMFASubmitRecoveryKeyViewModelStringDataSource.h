#pragma once

#include <optional>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

// The texts of the older recovery-key page.
class OVMFASubmitRecoveryKeyViewModelStringDataSource : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override;
    std::string additionalActionUrlTitle() const override;
    std::string navigationTitle() const override { return ""; }
    std::string nextButtonTitle() const override;
    // "XXX - XXX - XXX - XXX", not localised.
    std::optional<std::string> placeholderString() const override { return std::string("XXX - XXX - XXX - XXX"); }
};

}  // namespace orv
