/*
 * Resolves the new-password page's texts by key on each call. The methods are virtual, so another
 * flow can replace single texts by deriving from this class.
 */
#include "app/features/account/password/OVCEnterPasswordStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

// The address is filled into the localized format, so each translation decides where in the
// sentence it stands.
std::string OVCEnterPasswordStringsDataSource::emailInfoText(const std::string& email) const {
    return formatLocalized(localizedText("AWSRestorePasswordEnterNewPassword"), {email});
}

std::string OVCEnterPasswordStringsDataSource::passwordPlaceholder() const { return localizedText("PasswordCellTitle"); }

std::string OVCEnterPasswordStringsDataSource::retypePasswordPlaceholder() const {
    return localizedText("AWSRegistrationPasswordConfirmTitle");
}

std::string OVCEnterPasswordStringsDataSource::infoText() const { return localizedText("AWSPasswordTips"); }

std::string OVCEnterPasswordStringsDataSource::resetButtonTitle() const { return localizedText("ResetPassword"); }

}  // namespace orv
