/*
 * Builds the recovery-key step's title and the two-line title of the link back to the code step
 * from localised texts.
 */
#include "app/features/account/twofactor/OVASubmitRecoveryCodeStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/twofactor/OVASubmitMFACodeStringsDataSource.h"

namespace orv {

std::string OVASubmitRecoveryCodeStringsDataSource::stepTitle() const {
    return localizedText("MFASubmitRecoveryKeyButton");
}

fnd::AttributedString OVASubmitRecoveryCodeStringsDataSource::mfaCodeButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    // Shares the code step's helper, so both links get the same two-line form.
    return OVASubmitMFACodeStringsDataSource::twoLineTitle("MFAEnterRecoveryKey1", "MFABackToSecurityCode", regular,
                                                           action);
}

}  // namespace orv
