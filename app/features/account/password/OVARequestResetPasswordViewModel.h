/*
 * Declares the first step's view model and the two delegate interfaces it reports to. The view
 * delegate follows the progress of a request, while the coordinator delegate hears only the
 * outcomes that move the flow: a code sent, or a cancel. Both are held weakly, so whoever sets
 * them must keep them alive.
 */
#pragma once

// The reset's first step: a valid address asks the account service for a reset code; with the
// code sent, the coordinator moves on to the reset step for that address.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAResetPasswordService;
class OVARequestResetPasswordViewModel;

// For the screen. Did-request here means only that an answer came, and a failure may follow it.
class OVARequestResetPasswordViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void requestResetPasswordViewModelWillRequest(OVARequestResetPasswordViewModel& viewModel) = 0;
    virtual void requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& viewModel) = 0;
    virtual void requestResetPasswordViewModelDidFailRequestWithError(OVARequestResetPasswordViewModel& viewModel,
                                                                      const std::optional<fnd::Error>& error) = 0;
};

// For the flow's owner. Its did-request has the same name as the view's but comes only when a code
// was sent.
class OVARequestResetPasswordViewModelCoordinatorDelegate : public virtual OVViewModelCoordinatorDelegate {
public:
    virtual void requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& viewModel) = 0;
    virtual void requestResetPasswordViewModelDidCancel(OVARequestResetPasswordViewModel& viewModel) = 0;
};

// Must be owned by a shared_ptr, because requestResetPassword calls shared_from_this, which throws
// std::bad_weak_ptr otherwise.
class OVARequestResetPasswordViewModel : public virtual OVViewModelProtocol,
                                         public std::enable_shared_from_this<OVARequestResetPasswordViewModel> {
public:
    explicit OVARequestResetPasswordViewModel(std::shared_ptr<OVAResetPasswordService> resetPasswordService)
        : resetPasswordService_(std::move(resetPasswordService)) {}

    const std::shared_ptr<OVAResetPasswordService>& resetPasswordService() const { return resetPasswordService_; }
    // Null when no delegate was set or it has been destroyed, so callers test the result.
    std::shared_ptr<OVARequestResetPasswordViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVARequestResetPasswordViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVARequestResetPasswordViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVARequestResetPasswordViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    const std::string& email() const { return email_; }
    // Stores the address unchecked and notifies nobody, so the screen must refresh its button
    // after calling it.
    void setEmail(std::string email) { email_ = std::move(email); }
    bool allowsRequest() const;

    // Nothing unless allowsRequest; the answer is taken while the model lives.
    void requestResetPassword();
    // Only tells the coordinator; a request already under way is not stopped.
    void cancel();

private:
    std::shared_ptr<OVAResetPasswordService> resetPasswordService_;
    std::weak_ptr<OVARequestResetPasswordViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVARequestResetPasswordViewModelViewDelegate> viewDelegate_;
    std::string email_;
};

}  // namespace orv
