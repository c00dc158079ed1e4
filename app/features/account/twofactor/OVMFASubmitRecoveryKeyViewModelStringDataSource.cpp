/*
 * Supplies the page's texts by looking up localized keys at each call, so nothing is cached here.
 */
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModelStringDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

// The page title shares its key with a button text, so changing that translation changes this
// title too.
std::string OVMFASubmitRecoveryKeyViewModelStringDataSource::infoTitle() const {
    return localizedText("MFASubmitRecoveryKeyButton");
}

// The line break is added here and is not part of the translation.
std::string OVMFASubmitRecoveryKeyViewModelStringDataSource::additionalActionTitle() const {
    return localizedText("MFAEnterRecoveryKey1") + "\n";
}

std::string OVMFASubmitRecoveryKeyViewModelStringDataSource::additionalActionUrlTitle() const {
    return localizedText("MFABackToSecurityCode");
}

std::string OVMFASubmitRecoveryKeyViewModelStringDataSource::nextButtonTitle() const {
    return localizedText("MFASubmitButton");
}

}  // namespace orv
