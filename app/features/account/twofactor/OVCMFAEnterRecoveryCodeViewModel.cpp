/*
 * Takes the entered code to the account session and turns the answer into a step of the flow or an
 * alert. nextWithCode starts the activity display and finish stops it, so each path must reach
 * finish exactly once. The delegate hears of success or of leaving; a failure stays on the screen.
 */
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModelStringDataSource.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

OVCMFAEnterRecoveryCodeViewModel::OVCMFAEnterRecoveryCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth)
    : ovcAuth_(std::move(ovcAuth)) {
    setStringsDataSource(std::make_shared<OVCMFAEnterRecoveryCodeViewModelStringDataSource>());
}

int64_t OVCMFAEnterRecoveryCodeViewModel::keyboardType() const { return OVAccountKeyboardTraits::kKeyboardTypeNumberPad; }

std::shared_ptr<OVCodeFormatter> OVCMFAEnterRecoveryCodeViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::passwordRecoveryCodeFormatter();
}

// The link and Back report the same cancel; the delegate decides where that leads.
void OVCMFAEnterRecoveryCodeViewModel::actionPerform() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVCMFAEnterRecoveryCodeViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVCMFAEnterRecoveryCodeViewModel::nextWithCode(const std::string& code) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // Without a session the code counts as refused, and finish still stops the activity.
    if (!ovcAuth_) {
        finish(code, false);
        return;
    }
    // The callback holds a strong reference, so the model outlives the request even if its screen
    // is left. The object must be owned by a shared_ptr for this.
    auto self = shared_from_this();
    ovcAuth_->mfaVerifySoftwareToken(code, [self, code](bool success, const std::optional<fnd::Error>&) {
        // Moves the result to the main queue, since finish works on the screen.
        fnd::DispatchQueue::main().async([self, code, success] { self->finish(code, success); });
    });
}

// The error's details are dropped on the way here: each failure shows the same alert.
void OVCMFAEnterRecoveryCodeViewModel::finish(const std::string& code, bool success) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
    if (success) {
        if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelDoneWithCode(*this, code);
        return;
    }
    auto alert = OVAlertModel::alertWithTitle(localizedText("MFATitle"), localizedText("MFAInvalidCodeError"),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), OVAlertAction::Default, nullptr));
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlert(alert);
}

}  // namespace orv
