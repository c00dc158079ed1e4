/*
 * Supplies the e-mail page's texts and decides whether its button is on. Each text change is
 * checked anew and answered through the UI delegate, while a click hands the address to the owner.
 * Both links are weak, so a call after either has gone does nothing.
 */
#include "app/features/account/password/OVCEnterRecoveryEmailViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringUtils.h"

namespace orv {

std::string OVCEnterRecoveryEmailViewModel::emailInfoText() const { return localizedText("AWSRestorePasswordMessage"); }

std::string OVCEnterRecoveryEmailViewModel::emailPlaceholder() const { return localizedText("EmailButtonClick"); }

std::string OVCEnterRecoveryEmailViewModel::continueButtonTitle() const { return localizedText("ContinueButtonTitle"); }

void OVCEnterRecoveryEmailViewModel::viewDidLoad() {
    if (auto screen = viewModelUIDelegate()) screen->disableContinueButton();
}

void OVCEnterRecoveryEmailViewModel::emailTextDidChanged(const std::string& text) {
    auto screen = viewModelUIDelegate();
    if (!screen) return;
    if (OVStringUtils::isValidEmail(text)) {
        screen->enableContinueButton();
    } else {
        screen->disableContinueButton();
    }
}

// The address is not checked again here; the screen's disabled button is what holds back an
// invalid one.
void OVCEnterRecoveryEmailViewModel::continueClickWithEnteredEmail(const std::string& text) {
    if (auto owner = delegate()) owner->enterRecoveryEmailViewModelSubmitEmail(text);
}

}  // namespace orv
