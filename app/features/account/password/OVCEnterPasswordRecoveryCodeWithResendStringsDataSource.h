/*
 * Declares the re-entry counterpart of the back-to-email texts, with the same set of overrides. It
 * also leaves placeholderString() at its default of none.
 */
#pragma once

// The texts of the recovery flow's re-entry page.

#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class OVCEnterPasswordRecoveryCodeWithResendStringsDataSource
    : public OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    std::string infoTitle() const override;
    std::string additionalActionTitle() const override;
    std::string additionalActionUrlTitle() const override;
    std::string navigationTitle() const override { return ""; }
    std::string nextButtonTitle() const override;
};

}  // namespace orv
