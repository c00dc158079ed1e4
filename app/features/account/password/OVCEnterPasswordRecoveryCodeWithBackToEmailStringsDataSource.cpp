/*
 * Looks up the page's texts by key whenever the screen asks and keeps no copy in the object.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource::infoTitle() const {
    return localizedText("AWSRestorePasswordCodeMessageEmailCheck");
}

std::string OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource::additionalActionTitle() const {
    return localizedText("AWSSecurityCodeResendButtonTitle1");
}

// The link part differs from the re-entry page, which pairs the same first part with the key
// ending in Title2.
std::string OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource::additionalActionUrlTitle() const {
    return localizedText("AWSSecurityCodeResendButtonTitle3");
}

std::string OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource::nextButtonTitle() const {
    return localizedText("NextButtonTitle");
}

}  // namespace orv
