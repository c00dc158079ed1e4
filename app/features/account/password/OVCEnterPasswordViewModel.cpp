/*
 * Decides when a new password may be submitted and hands it to the owner. Each text change is
 * rated and compared, and the result goes to the screen as a button state and a strength line.
 * Screen and owner are looked up per call, and a missing one is skipped.
 */
#include "app/features/account/password/OVCEnterPasswordViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

void OVCEnterPasswordViewModel::viewDidLoad() {
    if (auto screen = viewModelUIDelegate()) screen->disableResetButton();
}

void OVCEnterPasswordViewModel::passwordTextDidChanged(const std::string& password,
                                                       const std::string& retypePassword) {
    // Without rating logic every password counts as low, so the button stays off.
    const int64_t strength = passwordSecurityLogic_ ? passwordSecurityLogic_->checkPasswordSecurity(password)
                                                    : OVPasswordSecurityProtocol::kLow;
    auto screen = viewModelUIDelegate();
    if (!screen) return;
    const bool strongEnough =
        strength == OVPasswordSecurityProtocol::kMedium || strength == OVPasswordSecurityProtocol::kHigh;
    // Both conditions are needed: a strong password whose repetition is still one character short
    // keeps the button off.
    if (strongEnough && retypePassword == password) {
        screen->enableResetButton();
    } else {
        screen->disableResetButton();
    }
    // An empty field clears the strength line instead of showing a rating for nothing.
    if (password.empty()) {
        screen->updatePasswordSecurityText(std::string(), OVPasswordSecurityProtocol::kLow);
        return;
    }
    screen->updatePasswordSecurityText(
        passwordSecurityLogic_ ? passwordSecurityLogic_->passwordSecurityTypeName(strength).value_or("") : std::string(),
        strength);
}

void OVCEnterPasswordViewModel::submitClickWithPassword(const std::string& password,
                                                        const std::string& retypePassword) {
    // The texts are compared again at submit; a mismatch shows a message and the owner is not
    // called.
    if (password == retypePassword) {
        if (auto owner = delegate()) owner->enterPasswordViewModelSubmitPassword(password);
        return;
    }
    if (auto screen = viewModelUIDelegate())
        screen->baseViewModelUIDelegateShowAlertWithMessage(localizedText("ErrorAccountPasswordConfirmationMessage"));
}

void OVCEnterPasswordViewModel::closeClick() {
    if (auto owner = delegate()) owner->enterPasswordViewModelDidCanceled();
}

}  // namespace orv
