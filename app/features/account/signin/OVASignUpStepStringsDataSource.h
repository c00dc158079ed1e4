#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"

namespace orv {

// The texts of the sign-up step.
class OVASignUpStepStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    std::string userNameTextFieldPlaceholder() const;
    std::string emailTextFieldPlaceholder() const;
    std::string passwordTextFieldPlaceholder() const;
    // "AWSPasswordStrength" with the level's name; none outside 0 to 2.
    std::optional<std::string> passwordSecurityLevelText(int64_t level) const;
    std::string passwordHintText() const;
};

}  // namespace orv
