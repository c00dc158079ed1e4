/*
 * Builds the code page's information line by putting the delivery target into the localized e-mail
 * message.
 */
#include "app/features/account/password/OVCPasswordRecoveryEmailSecurityCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCPasswordRecoveryEmailSecurityCodeViewModel::infoTitle() const {
    return formatLocalized(localizedText("AWSRestorePasswordCodeMessageEmail"), {deliveryTarget()});
}

}  // namespace orv
