/*
 * Looks up the two-factor code step's texts by key on each call and keeps no copy, so a relabel
 * after a language change asks for them afresh.
 */
#include "app/features/account/twofactor/OVASubmitMFACodeStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVASubmitMFACodeStringsDataSource::stepTitle() const { return localizedText("MFAEnterCodeTitle"); }

fnd::AttributedString OVASubmitMFACodeStringsDataSource::recoveryCodeButtonAttributedTitle(
    const fnd::TextAttributes& regular, const fnd::TextAttributes& action) const {
    return twoLineTitle("MFAEnterRecoveryKey1", "MFAEnterRecoveryKey2", regular, action);
}

fnd::AttributedString OVASubmitMFACodeStringsDataSource::twoLineTitle(const char* regularKey, const char* actionKey,
                                                                      const fnd::TextAttributes& regular,
                                                                      const fnd::TextAttributes& action) {
    fnd::AttributedString title(localizedText(regularKey), regular);
    // The break is a run of its own, so neither look extends over it: "Lost it?" and "Use key"
    // become "Lost it?\nUse key", with the regular look before the break and the action look after
    // it.
    title.appendAttributedString(fnd::AttributedString("\n"));
    title.appendAttributedString(fnd::AttributedString(localizedText(actionKey), action));
    return title;
}

}  // namespace orv
