/*
 * Checks and sends the new password, and splits the answer between screen and coordinator. The
 * screen hears of the start, of every answer and then of a failure; the coordinator hears only of
 * success or cancel, and so decides where to go next.
 */
#include "app/features/account/password/OVAResetPasswordViewModel.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/account/password/OVAResetPasswordService.h"
#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"

namespace orv {

OVAResetPasswordViewModel::OVAResetPasswordViewModel(std::shared_ptr<OVAResetPasswordService> resetPasswordService,
                                                     std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic,
                                                     std::shared_ptr<OVCodeFormatter> codeFormatter)
    : resetPasswordService_(std::move(resetPasswordService)),
      passwordSecurityLogic_(std::move(passwordSecurityLogic)),
      codeFormatter_(std::move(codeFormatter)) {}

void OVAResetPasswordViewModel::setPassword(std::string password) {
    password_ = std::move(password);
    if (auto view = viewDelegate()) view->resetPasswordViewModelDidUpdatePasswordSecurity(*this);
}

// Worked out anew on each call, not stored. The strength logic is called without a check, so the
// constructor has to be given one.
int64_t OVAResetPasswordViewModel::passwordSecurity() const {
    return passwordSecurityLogic_->checkPasswordSecurity(password_);
}

bool OVAResetPasswordViewModel::allowsConfirm() const {
    // The formatter is tested first because the code check needs it; without one nothing can be
    // confirmed.
    return codeFormatter_ && codeFormatter_->isCodeValid(code_) && !email_.empty() &&
           OVStringUtils::isValidEmail(email_) && !password_.empty() && passwordSecurity() != 0;
}

void OVAResetPasswordViewModel::confirmResetPassword() {
    if (!allowsConfirm() || !resetPasswordService_) return;
    // Told before the call goes out, so that the activity has started by the time an answer can
    // stop it.
    if (auto view = viewDelegate()) view->resetPasswordViewModelWillConfirm(*this);
    // A weak pointer keeps a pending answer from holding the model alive. shared_from_this needs
    // the model to be owned by a shared_ptr.
    std::weak_ptr<OVAResetPasswordViewModel> weak = shared_from_this();
    resetPasswordService_->confirmResetPasswordForEmail(
        email_, code_, password_, [weak](bool success, const std::optional<fnd::Error>& error) {
            auto model = weak.lock();
            if (!model) return;
            // Comes before the outcome is looked at, so the screen stops its activity before the
            // coordinator moves on or an error is shown.
            if (auto view = model->viewDelegate()) view->resetPasswordViewModelDidConfirm(*model);
            if (success) {
                if (auto coordinator = model->coordinatorDelegate()) coordinator->resetPasswordViewModelDidConfirm(*model);
            } else if (auto view = model->viewDelegate()) {
                view->resetPasswordViewModelDidFailConfirmWithError(*model, error);
            }
        });
}

void OVAResetPasswordViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->resetPasswordViewModelDidCancel(*this);
}

}  // namespace orv
