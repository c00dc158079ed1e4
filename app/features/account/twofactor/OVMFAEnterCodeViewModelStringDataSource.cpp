/*
 * Looks up the page's texts by key at each call and keeps no copy. The line break is added here,
 * outside the localized text, so a translation need not carry it.
 */
#include "app/features/account/twofactor/OVMFAEnterCodeViewModelStringDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVMFAEnterCodeViewModelStringDataSource::infoTitle() const { return localizedText("MFAEnterCodeTitle"); }

std::string OVMFAEnterCodeViewModelStringDataSource::additionalActionTitle() const {
    return localizedText("MFAEnterRecoveryKey1") + "\n";
}

std::string OVMFAEnterCodeViewModelStringDataSource::additionalActionUrlTitle() const {
    return localizedText("MFASubmitRecoveryKeyButton");
}

std::string OVMFAEnterCodeViewModelStringDataSource::nextButtonTitle() const { return localizedText("MFASubmitButton"); }

}  // namespace orv
