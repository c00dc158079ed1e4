/*
 * Looks up the request step's texts by key on each call and stores none, so asking again after a
 * language change can give the new language's text.
 */
#include "app/features/account/password/OVARequestResetPasswordStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVARequestResetPasswordStringsDataSource::stepTitle() const { return localizedText("ResetPassword"); }

std::string OVARequestResetPasswordStringsDataSource::infoText() const {
    return localizedText("AWSRestorePasswordMessage");
}

std::string OVARequestResetPasswordStringsDataSource::emailTextFieldPlaceholder() const {
    return localizedText("EmailButtonClick");
}

std::string OVARequestResetPasswordStringsDataSource::nextButtonTitle() const {
    return localizedText("ContinueButtonTitle");
}

}  // namespace orv
