/*
 * Declares a text source without state of its own, used through the strings protocol. It does not
 * override placeholderString(), so the field keeps its own placeholder.
 */
#pragma once

// The texts of the recovery flow's first-code page.

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource
    : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override;
    std::string additionalActionUrlTitle() const override;
    std::string navigationTitle() const override { return ""; }
    std::string nextButtonTitle() const override;
};

}  // namespace orv
