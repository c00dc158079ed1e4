/*
 * Sends a typed sign-in code to the authentication service and routes the answer. The formatter
 * decides whether the code is complete, the screen hears when the request starts and ends and gets
 * a failure, and other results go to the coordinator. Both delegates are looked up again when the
 * answer comes, so a screen that has gone meanwhile is not called.
 */
#include "app/features/account/twofactor/OVASubmitMFACodeViewModel.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"

namespace orv {

OVASubmitMFACodeViewModel::OVASubmitMFACodeViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                                                     std::shared_ptr<OVCodeFormatter> codeFormatter)
    : authenticationService_(std::move(authenticationService)), codeFormatter_(std::move(codeFormatter)) {}

bool OVASubmitMFACodeViewModel::allowsSubmit() const { return codeFormatter_ && codeFormatter_->isCodeValid(mfaCode_); }

void OVASubmitMFACodeViewModel::submit() {
    // Without a service it stops before the screen is told anything, so no activity is started
    // that nothing would end.
    if (!allowsSubmit() || !authenticationService_) return;
    if (auto view = viewDelegate()) view->submitMFACodeViewModelWillSubmitCode(*this);
    std::weak_ptr<OVASubmitMFACodeViewModel> weak = shared_from_this();
    authenticationService_->confirmSignInWithMFACode(mfaCode_, [weak](const std::shared_ptr<OVASignInResult>& result) {
        auto model = weak.lock();
        if (!model) return;
        // Told first, even for a null or failed result, so the screen can end its activity before
        // it shows an error.
        if (auto view = model->viewDelegate()) view->submitMFACodeViewModelDidSubmitCode(*model);
        if (!result) return;
        if (result->type() == OVASignInResult::kFailed) {
            if (auto view = model->viewDelegate()) view->submitMFACodeViewModelDidFailSubmitCodeWithError(*model, result->error());
            return;
        }
        reportSignInResultToCoordinator(*result, model->coordinatorDelegate().get(), *model);
    });
}

void OVASubmitMFACodeViewModel::switchToSubmitRecoveryCode() {
    if (auto coordinator = coordinatorDelegate()) coordinator->submitMFACodeViewModelShowSubmitRecoveryCode(*this);
}

void OVASubmitMFACodeViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->submitMFACodeViewModelDidCancel(*this);
}

}  // namespace orv
