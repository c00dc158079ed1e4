#pragma once

#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// The texts of the newer two-factor code step.
class OVASubmitMFACodeStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    // "XXX-XXX", not localised.
    std::string mfaCodeTextFieldPlaceholder() const { return "XXX-XXX"; }
    // "MFAEnterRecoveryKey1" regular, a line break, "MFAEnterRecoveryKey2" in the action look.
    fnd::AttributedString recoveryCodeButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                            const fnd::TextAttributes& action) const;

    // The regular key's text, a line break without attributes, then the action key's text.
    static fnd::AttributedString twoLineTitle(const char* regularKey, const char* actionKey,
                                              const fnd::TextAttributes& regular, const fnd::TextAttributes& action);
};

}  // namespace orv
