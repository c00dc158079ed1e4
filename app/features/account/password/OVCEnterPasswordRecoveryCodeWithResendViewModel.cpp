/*
 * Passes the page's events to a weakly held owner and drops them once that owner is gone. Unlike
 * the back-to-email page, the link and Back end in different owner calls, so they must not be
 * merged.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendViewModel.h"

#include "app/core/foundation/text/OVCodeFormatter.h"

namespace orv {

void OVCEnterPasswordRecoveryCodeWithResendViewModel::actionPerform() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelResend();
}

void OVCEnterPasswordRecoveryCodeWithResendViewModel::nextWithCode(const std::string& code) {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelDoneWithCode(*this, code);
}

void OVCEnterPasswordRecoveryCodeWithResendViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

std::shared_ptr<OVCodeFormatter> OVCEnterPasswordRecoveryCodeWithResendViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::passwordRecoveryCodeFormatter();
}

}  // namespace orv
