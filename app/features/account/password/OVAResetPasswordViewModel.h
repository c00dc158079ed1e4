/*
 * Holds the address, code and password of one reset and decides when they may be sent. The screen
 * writes code and password through the setters and reads strength and allowsConfirm back;
 * confirmResetPassword then hands all three to the service. Progress and errors go to the view
 * delegate, success and cancel to the coordinator delegate. Both delegates are held weakly, so
 * somebody else has to keep them alive.
 */
#pragma once

// The reset's second step: the code sent to the address and a new password of medium or high
// strength set the password; the coordinator then shows the sign-in for the address.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAResetPasswordService;
class OVAResetPasswordViewModel;
class OVCodeFormatter;
class OVPasswordSecurityProtocol;

// What the screen is told. The base is virtual, so a class that takes on several such delegates
// has a single copy of it.
class OVAResetPasswordViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    // Sent only when allowsConfirm holds and there is a service, just before the request.
    virtual void resetPasswordViewModelWillConfirm(OVAResetPasswordViewModel& viewModel) = 0;
    // Means that an answer came, good or bad; a failure is reported by a second call right after
    // this one.
    virtual void resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& viewModel) = 0;
    // The error may be empty, so the call itself is the sign of failure.
    virtual void resetPasswordViewModelDidFailConfirmWithError(OVAResetPasswordViewModel& viewModel,
                                                               const std::optional<fnd::Error>& error) = 0;
    virtual void resetPasswordViewModelDidUpdatePasswordSecurity(OVAResetPasswordViewModel& viewModel) = 0;
};

// What the flow around the screen is told. Its resetPasswordViewModelDidConfirm has the same name
// as the view delegate's but is sent on success only.
class OVAResetPasswordViewModelCoordinatorDelegate : public virtual OVViewModelCoordinatorDelegate {
public:
    virtual void resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& viewModel) = 0;
    virtual void resetPasswordViewModelDidCancel(OVAResetPasswordViewModel& viewModel) = 0;
};

// Has to be owned by a shared_ptr, because confirmResetPassword takes a weak pointer to itself for
// the answer.
class OVAResetPasswordViewModel : public virtual OVViewModelProtocol,
                                  public std::enable_shared_from_this<OVAResetPasswordViewModel> {
public:
    OVAResetPasswordViewModel(std::shared_ptr<OVAResetPasswordService> resetPasswordService,
                              std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic,
                              std::shared_ptr<OVCodeFormatter> codeFormatter);

    const std::shared_ptr<OVAResetPasswordService>& resetPasswordService() const { return resetPasswordService_; }
    const std::shared_ptr<OVPasswordSecurityProtocol>& passwordSecurityLogic() const { return passwordSecurityLogic_; }
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    // Null once the delegate is gone, so callers test the result before use.
    std::shared_ptr<OVAResetPasswordViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVAResetPasswordViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVAResetPasswordViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVAResetPasswordViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    const std::string& email() const { return email_; }
    // Notifies nobody: a screen that is already shown has to ask allowsConfirm again after a
    // change.
    void setEmail(std::string email) { email_ = std::move(email); }
    // Without separators.
    const std::string& code() const { return code_; }
    // Stores the code as given; the caller strips the separators first and then refreshes what
    // depends on allowsConfirm.
    void setCode(std::string code) { code_ = std::move(code); }
    const std::string& password() const { return password_; }
    // Tells the view delegate of the new strength.
    void setPassword(std::string password);
    int64_t passwordSecurity() const;
    // A complete code, a valid address, a password and a strength other than 0.
    bool allowsConfirm() const;

    // Nothing unless allowsConfirm; the answer is taken while the model lives.
    void confirmResetPassword();
    // Only tells the coordinator. The code and password stay in the model, and a request already
    // sent is not stopped.
    void cancel();

private:
    std::shared_ptr<OVAResetPasswordService> resetPasswordService_;
    std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    std::weak_ptr<OVAResetPasswordViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVAResetPasswordViewModelViewDelegate> viewDelegate_;
    std::string email_;
    std::string code_;
    std::string password_;
};

}  // namespace orv
