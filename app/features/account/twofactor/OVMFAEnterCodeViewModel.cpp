/*
 * Sends a typed two-factor code to the session and turns the answer into one of three ends: the
 * owner gets the code, the owner takes the error, or an alert appears. nextWithCode starts the
 * screen's activity and finish stops it, so both ways out of nextWithCode have to reach finish.
 */
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModelStringDataSource.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

OVMFAEnterCodeViewModel::OVMFAEnterCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth) : ovcAuth_(std::move(ovcAuth)) {
    setStringsDataSource(std::make_shared<OVMFAEnterCodeViewModelStringDataSource>());
}

int64_t OVMFAEnterCodeViewModel::keyboardType() const { return OVAccountKeyboardTraits::kKeyboardTypeNumberPad; }

std::shared_ptr<OVCodeFormatter> OVMFAEnterCodeViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::mfaCodeFormatter();
}

void OVMFAEnterCodeViewModel::actionPerform() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelResend();
}

void OVMFAEnterCodeViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVMFAEnterCodeViewModel::nextWithCode(const std::string& code) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // With no session the step fails at once, in the same call and without an error; the owner is
    // still asked before the alert shows.
    if (!ovcAuth_) {
        finish(code, false, std::nullopt);
        return;
    }
    // The strong reference keeps the model alive until the answer is handled, even if the page has
    // been left meanwhile. It needs the model to be owned by a shared_ptr.
    auto self = shared_from_this();
    ovcAuth_->signInWithMFACode(code, [self, code](bool success, const std::optional<fnd::Error>& error) {
        fnd::DispatchQueue::main().async([self, code, success, error] { self->finish(code, success, error); });
    });
}

void OVMFAEnterCodeViewModel::finish(const std::string& code, bool success, const std::optional<fnd::Error>& error) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
    auto owner = delegate();
    if (success) {
        if (owner) owner->enterPasswordRecoveryCodeViewModelDoneWithCode(*this, code);
        return;
    }
    // True from the owner means it has dealt with the failure, so no alert follows. False, or no
    // owner, falls through to the alert.
    if (owner && owner->enterPasswordRecoveryCodeViewModelDidFailWithError(*this, error)) return;
    auto alert = OVAlertModel::alertWithTitle(localizedText("MFATitle"), localizedText("MFAInvalidCodeError"),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), OVAlertAction::Cancel, nullptr));
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlert(alert);
}

}  // namespace orv
