/*
 * Looks up the texts of the code step by key on each call, keeping no copy. The rescan sentence
 * comes in two parts, plain text and then the link.
 */
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModelStringDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVCMFAEnterRecoveryCodeViewModelStringDataSource::navigationTitle() const { return localizedText("MFATitle"); }

std::string OVCMFAEnterRecoveryCodeViewModelStringDataSource::infoTitle() const {
    return localizedText("MFASetupEnterCode");
}

std::string OVCMFAEnterRecoveryCodeViewModelStringDataSource::additionalActionTitle() const {
    // The blank is added here to keep the text and the link that follows it from running together.
    return localizedText("MFASetupRescanCode1") + " ";
}

std::string OVCMFAEnterRecoveryCodeViewModelStringDataSource::additionalActionUrlTitle() const {
    return localizedText("MFASetupRescanCode2");
}

std::string OVCMFAEnterRecoveryCodeViewModelStringDataSource::nextButtonTitle() const {
    return localizedText("NextButtonTitle");
}

}  // namespace orv
