/*
 * Answers the session's request for a code during re-authentication and shows only a refusal.
 * Success is not reported to the owner from here: the outcome travels through the callbacks
 * OVMFAPasswordViewModel gave to reauthenticateWithPassword, so that sign-in must already be under
 * way when a code is sent.
 */
#include "app/features/account/twofactor/OVMFAReauthenticationCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::string OVMFAReauthenticationCodeStringsDataSource::navigationTitle() const { return localizedText("MFATitle"); }
std::string OVMFAReauthenticationCodeStringsDataSource::infoTitle() const { return localizedText("MFAEnterCodeTitle"); }
std::string OVMFAReauthenticationCodeStringsDataSource::nextButtonTitle() const {
    return localizedText("NextButtonTitle");
}

OVMFAReauthenticationCodeViewModel::OVMFAReauthenticationCodeViewModel(std::shared_ptr<OVCAuth> ovcAuth)
    : ovcAuth_(std::move(ovcAuth)) {
    setStringsDataSource(std::make_shared<OVMFAReauthenticationCodeStringsDataSource>());
}

int64_t OVMFAReauthenticationCodeViewModel::keyboardType() const {
    return OVAccountKeyboardTraits::kKeyboardTypeNumberPad;
}

// A change to passwordRecoveryCodeFormatter reaches this step too; the page of
// OVMFAEnterCodeViewModel uses mfaCodeFormatter instead.
std::shared_ptr<OVCodeFormatter> OVMFAReauthenticationCodeViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::passwordRecoveryCodeFormatter();
}

void OVMFAReauthenticationCodeViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVMFAReauthenticationCodeViewModel::nextWithCode(const std::string& code) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // Without a session the step ends as a refusal, with the same alert.
    if (!ovcAuth_) {
        stepEnded(false);
        return;
    }
    // Held weakly, so an answer that comes after the step is gone is dropped and shows nothing.
    std::weak_ptr<OVMFAReauthenticationCodeViewModel> weak = weak_from_this();
    // The error is not passed on; stepEnded shows one alert whatever the cause of the failure.
    ovcAuth_->reauthenticateWithMFACode(code, [weak](bool success, const std::optional<fnd::Error>&) {
        fnd::DispatchQueue::main().async([weak, success] {
            if (auto self = weak.lock()) self->stepEnded(success);
        });
    });
}

void OVMFAReauthenticationCodeViewModel::stepEnded(bool success) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
    // A taken code: the password step hears the outcome and moves on.
    if (success) return;
    auto alert = OVAlertModel::alertWithTitle(localizedText("MFATitle"), localizedText("MFAInvalidCodeError"),
                                              OVAlertModel::Alert);
    // OK has no handler: it changes nothing in the model, and the next code goes through
    // nextWithCode again.
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), OVAlertAction::Default, nullptr));
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlert(alert);
}

}  // namespace orv
