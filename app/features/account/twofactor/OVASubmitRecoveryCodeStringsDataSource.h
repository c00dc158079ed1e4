#pragma once

#include <string>

#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// The texts of the newer recovery-key step.
class OVASubmitRecoveryCodeStringsDataSource : public OVWizardStepStringsDataSource {
public:
    std::string stepTitle() const override;
    // "XXX-XXX-XXX-XXX", not localised.
    std::string recoveryCodeTextFieldPlaceholder() const { return "XXX-XXX-XXX-XXX"; }
    // "MFAEnterRecoveryKey1" regular, a line break, "MFABackToSecurityCode" in the action look.
    fnd::AttributedString mfaCodeButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                       const fnd::TextAttributes& action) const;
};

}  // namespace orv
