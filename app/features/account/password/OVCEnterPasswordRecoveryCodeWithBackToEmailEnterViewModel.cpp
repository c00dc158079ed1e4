/*
 * Turns the page's events into calls on its owner, which is held weakly: each of the three
 * handlers locks it for the call and does nothing once it is gone.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"

namespace orv {

void OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel::actionPerform() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel::nextWithCode(const std::string& code) {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelDoneWithCode(*this, code);
}

void OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

// Hides the base getter's stored value: setKeyboardType still records a type, but callers do not
// get it back here.
int64_t OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel::keyboardType() const {
    return OVAccountKeyboardTraits::kKeyboardTypeNumberPad;
}

// Reached through the base's codeFormatter(), which keeps the result.
std::shared_ptr<OVCodeFormatter> OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::passwordRecoveryCodeFormatter();
}

}  // namespace orv
