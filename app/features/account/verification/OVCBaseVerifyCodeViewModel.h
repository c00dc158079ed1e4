#pragma once

// The code step of the account screens' e-mail and phone verification: the base holds the
// shared state and the rule for when a code is asked for; the e-mail and phone models name the
// texts, the key of the request time and the session's calls. The models talk to the account
// session and keep the request time with an OVCDeliveryCodeManager; they report to the code
// screen through the UI delegate and to the flow through the delegate. Main thread only.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/domain/account/session/OVCAuth.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCDeliveryCodeManager;

class OVCVerifyCodeViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void verifyCodeViewModelUIDelegateClearCodeTextField() = 0;
};

class OVCVerifyCodeViewModelProtocol;

class OVCVerifyCodeViewModelDelegate {
public:
    virtual ~OVCVerifyCodeViewModelDelegate() = default;
    virtual void verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& viewModel) = 0;
    virtual void verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& viewModel) = 0;
};

class OVCVerifyCodeViewModelProtocol : public virtual OVViewModelProtocol {
public:
    using DeliveryDetailsList = std::optional<std::vector<OVCCodeDeliveryDetails>>;

    virtual std::string title() const = 0;
    virtual std::string info() const = 0;
    virtual void start() = 0;
    virtual void closeButtonDidPress() = 0;
    virtual void requestCode() = 0;
    virtual void resendCode() = 0;
    virtual void verifyCode(const std::string& code) = 0;
    virtual std::string requestTimeKey() const = 0;
    virtual std::shared_ptr<OVCVerifyCodeViewModelUIDelegate> uiDelegate() const = 0;
    virtual void setUiDelegate(std::weak_ptr<OVCVerifyCodeViewModelUIDelegate> delegate) = 0;
    virtual std::shared_ptr<OVCVerifyCodeViewModelDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<OVCVerifyCodeViewModelDelegate> delegate) = 0;
    virtual const DeliveryDetailsList& codeDeliveryDetailsList() const = 0;
    virtual void setCodeDeliveryDetailsList(DeliveryDetailsList list) = 0;
    virtual const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const = 0;
    virtual void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) = 0;
};

class OVCBaseVerifyCodeViewModel : public OVCVerifyCodeViewModelProtocol,
                                   public std::enable_shared_from_this<OVCBaseVerifyCodeViewModel> {
public:
    // The abstract operations raise this: a programming error, never reached with the two kinds.
    class BaseClassError : public std::logic_error {
    public:
        BaseClassError() : std::logic_error("Need implement this method!") {}
        static constexpr const char* kName = "Base class";
    };

    std::string title() const override { throw BaseClassError(); }
    std::string info() const override { throw BaseClassError(); }
    std::string requestTimeKey() const override { throw BaseClassError(); }
    void requestCode() override { throw BaseClassError(); }
    void resendCode() override { throw BaseClassError(); }
    void verifyCode(const std::string&) override { throw BaseClassError(); }

    // Asks for a code once per model when the last request is missing or expired (or records
    // now when the step before sent one), then resumes the countdown.
    void start() override;
    void closeButtonDidPress() override;

    std::shared_ptr<OVCVerifyCodeViewModelUIDelegate> uiDelegate() const override { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<OVCVerifyCodeViewModelUIDelegate> delegate) override {
        uiDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVCVerifyCodeViewModelDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCVerifyCodeViewModelDelegate> delegate) override { delegate_ = std::move(delegate); }
    const DeliveryDetailsList& codeDeliveryDetailsList() const override { return codeDeliveryDetailsList_; }
    void setCodeDeliveryDetailsList(DeliveryDetailsList list) override { codeDeliveryDetailsList_ = std::move(list); }
    const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const override { return deliveryCodeManager_; }
    void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) override {
        deliveryCodeManager_ = std::move(manager);
    }
    bool codeRequested() const { return codeRequested_; }
    // The session the model acts on (the shared one unless set).
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }

protected:
    using Request = void (OVCAuth::*)(OVCAuth::DeliveryCompletion);
    using Verify = void (OVCAuth::*)(const std::string&, OVCAuth::Completion);

    // The first request: a failure's dialog gives the step up, a success starts the countdown.
    void requestCodeWith(Request request);
    // A resend: the e-mail model clears the field every time, the phone model only on failure.
    void resendCodeWith(Request request, bool clearAlways);
    // A verified code tells the flow and removes the stored time; `afterVerified` runs first.
    void verifyCodeWith(Verify verify, const std::string& code, std::function<void()> afterVerified);
    // The session user's id ("" without one), for the request-time keys.
    std::string userIdForKey() const;
    void showError(const std::optional<fnd::Error>& error);

private:
    std::weak_ptr<OVCVerifyCodeViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVCVerifyCodeViewModelDelegate> delegate_;
    DeliveryDetailsList codeDeliveryDetailsList_;
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    bool codeRequested_ = false;
};

class OVCVerifyEmailViewModel : public OVCBaseVerifyCodeViewModel {
public:
    OVCVerifyEmailViewModel(std::string email, DeliveryDetailsList deliveryDetails);

    const std::string& email() const { return email_; }
    std::string title() const override;
    std::string info() const override;
    // "EmailCodeRequestTimeKey-<address>-<user id>", shared with the newer e-mail step.
    std::string requestTimeKey() const override;
    void requestCode() override;
    void resendCode() override;
    void verifyCode(const std::string& code) override;

private:
    std::string email_;
};

class OVCVerifyPhoneViewModel : public OVCBaseVerifyCodeViewModel {
public:
    OVCVerifyPhoneViewModel(std::string phone, DeliveryDetailsList deliveryDetails);

    const std::string& phone() const { return phone_; }
    std::string title() const override;
    std::string info() const override;
    // "PhoneCodeRequestTimeKey-<number>-<user id>".
    std::string requestTimeKey() const override;
    void requestCode() override;
    void resendCode() override;
    void verifyCode(const std::string& code) override;

private:
    std::string phone_;
};

}  // namespace orv
