/*
 * Runs the recovery-key step as two requests in a row. submit sends the key, and when the service
 * accepts it the answer's callback starts retrySignIn, which repeats the interrupted sign-in. Each
 * request has its own pair of screen calls around it. A refused key is reported to the screen
 * only, while a failed retry reaches the screen and then the coordinator.
 */
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewModel.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"

namespace orv {

OVASubmitRecoveryCodeViewModel::OVASubmitRecoveryCodeViewModel(
    std::shared_ptr<OVAAuthenticationService> authenticationService, std::shared_ptr<OVCodeFormatter> codeFormatter)
    : authenticationService_(std::move(authenticationService)), codeFormatter_(std::move(codeFormatter)) {}

bool OVASubmitRecoveryCodeViewModel::allowsSubmit() const {
    return codeFormatter_ && codeFormatter_->isCodeValid(recoveryCode_);
}

void OVASubmitRecoveryCodeViewModel::submit() {
    if (!allowsSubmit() || !authenticationService_) return;
    if (auto view = viewDelegate()) view->submitRecoveryCodeViewModelWillSubmitCode(*this);
    // Only a weak pointer goes into the callback, so a pending request does not keep the model of
    // a closed step alive; lock then holds it to the end of the callback.
    std::weak_ptr<OVASubmitRecoveryCodeViewModel> weak = shared_from_this();
    authenticationService_->turnOffMFAWithRecoveryCode(
        recoveryCode_, [weak](bool success, const std::optional<fnd::Error>& error) {
            auto model = weak.lock();
            if (!model) return;
            if (auto view = model->viewDelegate()) view->submitRecoveryCodeViewModelDidSubmitCode(*model);
            if (success) {
                // DidSubmit has been sent by now, so the screen's first activity ends before
                // WillSignIn starts the second.
                model->retrySignIn();
            } else if (auto view = model->viewDelegate()) {
                view->submitRecoveryCodeViewModelDidFailSubmitCodeWithError(*model, error);
            }
        });
}

// Does not check the key or whether it was accepted; submit calls it only after success.
void OVASubmitRecoveryCodeViewModel::retrySignIn() {
    if (!authenticationService_) return;
    if (auto view = viewDelegate()) view->submitRecoveryCodeViewModelWillSignIn(*this);
    std::weak_ptr<OVASubmitRecoveryCodeViewModel> weak = shared_from_this();
    authenticationService_->retrySignIn([weak](const std::shared_ptr<OVASignInResult>& result) {
        auto model = weak.lock();
        if (!model) return;
        if (auto view = model->viewDelegate()) view->submitRecoveryCodeViewModelDidSignIn(*model);
        if (!result) return;
        if (result->type() == OVASignInResult::kFailed) {
            if (auto view = model->viewDelegate()) view->submitRecoveryCodeViewModelDidFailSignInWithError(*model, result->error());
            if (auto coordinator = model->coordinatorDelegate()) {
                // The coordinator leaves for the e-mail sign-in after the screen got the error; a
                // result without an e-mail gives an empty string.
                coordinator->submitRecoveryCodeViewModelShowSignInWithEmail(*model, result->email().value_or(""));
            }
            return;
        }
        reportSignInResultToCoordinator(*result, model->coordinatorDelegate().get(), *model);
    });
}

void OVASubmitRecoveryCodeViewModel::switchToSubmitMFACode() {
    if (auto coordinator = coordinatorDelegate()) coordinator->submitRecoveryCodeViewModelShowSubmitMFACode(*this);
}

void OVASubmitRecoveryCodeViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->submitRecoveryCodeViewModelDidCancel(*this);
}

}  // namespace orv
