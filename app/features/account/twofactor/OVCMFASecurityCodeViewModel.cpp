/*
 * Builds the code screen's message by putting the current delivery target into the localized phone
 * text.
 */
#include "app/features/account/twofactor/OVCMFASecurityCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCMFASecurityCodeViewModel::infoTitle() const {
    return formatLocalized(localizedText("AWSRestorePasswordCodeMessagePhone"), {deliveryTarget()});
}

}  // namespace orv
