#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// The texts of the reset step: the code, the new password and its strength.
class OVAResetPasswordStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    std::string infoText() const;
    // "XXX-XXX", not localised.
    std::string codeTextFieldPlaceholder() const;
    std::string passwordTextFieldPlaceholder() const;
    std::optional<std::string> passwordSecurityLevelText(int64_t level) const;
    std::string passwordHintText() const;
    // "AWSSecurityCodeResendButtonTitle1" regular, directly followed by "...Title3".
    fnd::AttributedString checkEmailButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                          const fnd::TextAttributes& action) const;
};

}  // namespace orv
