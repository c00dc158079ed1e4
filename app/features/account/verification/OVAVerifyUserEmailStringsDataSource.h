#pragma once

#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// The texts of the newer e-mail verification step.
class OVAVerifyUserEmailStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    std::string infoTextWithEmail(const std::string& email) const;
    // "XX-XX-XX", not localised.
    std::string codeTextFieldPlaceholder() const;
    // "AWSSecurityCodeResendButtonTitle1" regular, directly followed by "...Title2" in the action
    // attributes.
    fnd::AttributedString resendCodeButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                          const fnd::TextAttributes& action) const;

    // The two keys' texts joined without a space, the first regular, the second the action.
    static fnd::AttributedString joinedTitle(const char* regularKey, const char* actionKey,
                                             const fnd::TextAttributes& regular, const fnd::TextAttributes& action);
};

}  // namespace orv
