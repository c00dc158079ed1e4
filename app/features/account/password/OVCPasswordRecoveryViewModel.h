#pragma once

// The logic of the older flow's password recovery: asks the session for a reset code for the
// address, sets the new password with the code, and keeps the time of the flow's last request
// through its delivery code manager, so that for 60 s no second code is asked for and the
// code page counts the rest down. Each successful request is stored under a key of its own,
// "PasswordRecoveryRequestTime-<the date's default text>"; the manager holds the current one.
//
// Main thread only; the session answers on the main queue.

#include <memory>
#include <optional>
#include <string>

#include "app/domain/account/session/OVCAuth.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCDeliveryCodeManager;
class OVCEnterPasswordRecoveryCodeViewModelProtocol;

class OVCPasswordRecoveryViewModelDelegate {
public:
    virtual ~OVCPasswordRecoveryViewModelDelegate() = default;
    virtual void passwordRecoveryViewModelRequestSuccessWithEnterCodeViewModel(
        const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) = 0;
    virtual void passwordRecoveryViewModelConfirmFailedWithEnterCodeViewModel(
        const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) = 0;
    virtual void passwordRecoveryViewModelRecoverySuccess() = 0;
};

class OVCPasswordRecoveryViewModel {
public:
    // The user pool's kinds the confirmation tells apart: the code does not match, it expired.
    static constexpr int64_t kCodeMismatchError = 3;
    static constexpr int64_t kExpiredCodeError = 7;
    static constexpr const char* kRequestTimeKeyFormat = "PasswordRecoveryRequestTime-%@";

    OVCPasswordRecoveryViewModel(std::shared_ptr<OVCAuth> ovcAuth,
                                 std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager);
    virtual ~OVCPasswordRecoveryViewModel() = default;

    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<OVCPasswordRecoveryViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCPasswordRecoveryViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const { return deliveryCodeManager_; }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    const std::string& userEmail() const { return userEmail_; }
    void setUserEmail(std::string email) { userEmail_ = std::move(email); }
    const std::string& securityCode() const { return securityCode_; }
    void setSecurityCode(std::string code) { securityCode_ = std::move(code); }
    const std::string& password() const { return password_; }
    void setPassword(std::string password) { password_ = std::move(password); }

    // A code for the address, unless the flow asked less than 60 s ago: then the code page at once.
    void requestPasswordRecovery();
    // A new code from the code page's resend link; the page stays.
    void reRequestPasswordRecovery();
    // The new password with the code.
    void confirmPasswordRecovery();
    // The request time replaced: stop, remove the old key's time, the new key, save, start.
    void startResendTimer();
    // The first-code page model to the delegate.
    void requestPasswordRecoverySuccess();
    // "WrongSecurityCodeMessage" with "OkButtonTitle", which opens the re-entry page.
    std::shared_ptr<OVAlertModel> alertModelForAwsConfirmErrors();

    // "PasswordRecoveryRequestTime-" and the date as "YYYY-MM-DD HH:MM:SS +0000".
    static std::string requestTimeKeyForDate(fnd::Date date);

protected:
    // The session's two calls; tests answer them in place of a server.
    virtual void requestForgotPassword(const std::string& email, OVCAuth::DeliveryCompletion completion);
    virtual void confirmForgotPassword(const std::string& email, const std::string& code, const std::string& password,
                                       OVCAuth::Completion completion);

private:
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVCPasswordRecoveryViewModelDelegate> delegate_;
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::string userEmail_;
    std::string securityCode_;
    std::string password_;
    // Completions hold the model weakly: a flow closed while a call runs hears nothing more.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
