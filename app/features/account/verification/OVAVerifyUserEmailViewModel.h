#pragma once

// The newer flow's e-mail check: asks for the code the identity service sends to the address
// and verifies it through the account session, keeping the request time under the same key as
// the older e-mail step, so both see one time per address and account. Setting the address asks
// for a code at once when none was asked for in the last 180 s; otherwise the model only tells
// its screen when resending becomes allowed. Main thread only; the answers are taken while the
// model lives.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

namespace fnd {
class Timer;
}

namespace orv {

class OVCAuth;
class OVCDeliveryCodeManager;
class OVCodeFormatter;
class OVAVerifyUserEmailViewModel;

class OVAVerifyUserEmailViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void verifyUserEmailViewModelDidUpdateAllowsVerify(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidUpdateAllowsResend(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelWillVerify(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidVerify(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidFailVerifyWithError(OVAVerifyUserEmailViewModel& viewModel,
                                                                const std::optional<fnd::Error>& error) = 0;
    virtual void verifyUserEmailViewModelWillResend(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidResend(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidFailResendWithError(OVAVerifyUserEmailViewModel& viewModel,
                                                                const std::optional<fnd::Error>& error) = 0;
};

class OVAVerifyUserEmailViewModelCoordinatorDelegate : public virtual OVViewModelCoordinatorDelegate {
public:
    virtual void verifyUserEmailViewModelDidFinish(OVAVerifyUserEmailViewModel& viewModel) = 0;
    virtual void verifyUserEmailViewModelDidCancel(OVAVerifyUserEmailViewModel& viewModel) = 0;
};

class OVAVerifyUserEmailViewModel : public virtual OVViewModelProtocol,
                                    public std::enable_shared_from_this<OVAVerifyUserEmailViewModel> {
public:
    OVAVerifyUserEmailViewModel(std::shared_ptr<OVCAuth> ovcAuth, std::shared_ptr<OVCodeFormatter> codeFormatter);
    ~OVAVerifyUserEmailViewModel();

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const { return deliveryCodeManager_; }
    std::shared_ptr<OVAVerifyUserEmailViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVAVerifyUserEmailViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVAVerifyUserEmailViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVAVerifyUserEmailViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    const std::string& email() const { return email_; }
    // Stores the address and its request-time key; asks for a code when the last request is
    // missing or expired, else waits for the moment resending is allowed.
    void setEmail(const std::string& email);
    const std::string& verificationCode() const { return verificationCode_; }
    // The code without separators; tells the view delegate.
    void setVerificationCode(const std::string& code);
    bool allowsVerify() const;
    fnd::Date allowedResendDate() const;
    bool allowsResend() const;

    // Nothing unless allowsVerify; a verified code sends the mailing-list request and tells the
    // coordinator at once.
    void verify();
    // Asks for a new code (also the automatic first request); the model does not check
    // allowsResend, the screen keeps its link disabled.
    void resendVerificationCode();
    void cancel();

private:
    void updateRequestTimeKey();
    void scheduleDidUpdateAllowsResendIfNeeded();
    void notifyDidUpdateAllowsResend();

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager_;
    std::weak_ptr<OVAVerifyUserEmailViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVAVerifyUserEmailViewModelViewDelegate> viewDelegate_;
    std::string email_;
    std::string verificationCode_;
    // The pending notice that resending became allowed.
    std::shared_ptr<fnd::Timer> allowsResendTimer_;
};

}  // namespace orv
