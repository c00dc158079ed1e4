#pragma once

#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"

namespace orv {

// The texts of the reset request step.
class OVARequestResetPasswordStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    std::string infoText() const;
    std::string emailTextFieldPlaceholder() const;
    // "ContinueButtonTitle".
    std::string nextButtonTitle() const override;
};

}  // namespace orv
