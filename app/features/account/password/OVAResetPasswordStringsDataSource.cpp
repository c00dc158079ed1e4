/*
 * Supplies the reset step's texts, partly from its own keys and partly from two other steps. The
 * password's placeholder, strength and hint come from the sign-up step and the resend link is
 * joined by the e-mail verification step, so a change there shows here too. No text is stored, so
 * callers can ask again after a language change.
 */
#include "app/features/account/password/OVAResetPasswordStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/OVASignUpStepStringsDataSource.h"
#include "app/features/account/verification/OVAVerifyUserEmailStringsDataSource.h"

namespace orv {

std::string OVAResetPasswordStringsDataSource::stepTitle() const { return localizedText("ResetPassword"); }

std::string OVAResetPasswordStringsDataSource::infoText() const {
    return localizedText("AWSRestorePasswordCodeMessageEmailCheck");
}

std::string OVAResetPasswordStringsDataSource::codeTextFieldPlaceholder() const { return "XXX-XXX"; }

// The sign-up source lives only for this call; the text is returned by value and outlives it.
std::string OVAResetPasswordStringsDataSource::passwordTextFieldPlaceholder() const {
    return OVASignUpStepStringsDataSource().passwordTextFieldPlaceholder();
}

// The optional is handed on as the sign-up step gives it, so callers must cope with a level that
// has no text.
std::optional<std::string> OVAResetPasswordStringsDataSource::passwordSecurityLevelText(int64_t level) const {
    return OVASignUpStepStringsDataSource().passwordSecurityLevelText(level);
}

std::string OVAResetPasswordStringsDataSource::passwordHintText() const {
    return OVASignUpStepStringsDataSource().passwordHintText();
}

fnd::AttributedString OVAResetPasswordStringsDataSource::checkEmailButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    return OVAVerifyUserEmailStringsDataSource::joinedTitle("AWSSecurityCodeResendButtonTitle1",
                                                            "AWSSecurityCodeResendButtonTitle3", regular, action);
}

}  // namespace orv
