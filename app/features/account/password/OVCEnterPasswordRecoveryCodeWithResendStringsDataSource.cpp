/*
 * Looks up the re-entry page's texts by key at the time of each call, holding no copy here.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCEnterPasswordRecoveryCodeWithResendStringsDataSource::infoTitle() const {
    return localizedText("AWSRestorePasswordTitleReenterCode");
}

std::string OVCEnterPasswordRecoveryCodeWithResendStringsDataSource::additionalActionTitle() const {
    return localizedText("AWSSecurityCodeResendButtonTitle1");
}

// Title2 goes with the link that asks for a new code; the page whose link returns to the e-mail
// uses Title3 instead.
std::string OVCEnterPasswordRecoveryCodeWithResendStringsDataSource::additionalActionUrlTitle() const {
    return localizedText("AWSSecurityCodeResendButtonTitle2");
}

std::string OVCEnterPasswordRecoveryCodeWithResendStringsDataSource::nextButtonTitle() const {
    return localizedText("NextButtonTitle");
}

}  // namespace orv
