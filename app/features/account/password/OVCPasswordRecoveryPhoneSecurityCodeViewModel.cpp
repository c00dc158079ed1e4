/*
 * Puts the inherited delivery target into the phone variant's localized format, building the text
 * anew on each call.
 */
#include "app/features/account/password/OVCPasswordRecoveryPhoneSecurityCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCPasswordRecoveryPhoneSecurityCodeViewModel::infoTitle() const {
    return formatLocalized(localizedText("AWSRestorePasswordCodeMessagePhone"), {deliveryTarget()});
}

}  // namespace orv
