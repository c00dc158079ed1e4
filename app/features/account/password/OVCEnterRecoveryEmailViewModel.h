#pragma once

// The recovery flow's e-mail page: Continue only for a valid address (nothing trimmed), and
// the address as typed to the owner.

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCEnterRecoveryEmailViewModelDelegate {
public:
    virtual ~OVCEnterRecoveryEmailViewModelDelegate() = default;
    virtual void enterRecoveryEmailViewModelSubmitEmail(const std::string& email) = 0;
};

class OVCEnterRecoveryEmailViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void enableContinueButton() = 0;
    virtual void disableContinueButton() = 0;
};

class OVCEnterRecoveryEmailViewModel : public OVViewModel {
public:
    std::shared_ptr<OVCEnterRecoveryEmailViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCEnterRecoveryEmailViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVCEnterRecoveryEmailViewModelUIDelegate> viewModelUIDelegate() const {
        return viewModelUIDelegate_.lock();
    }
    void setViewModelUIDelegate(std::weak_ptr<OVCEnterRecoveryEmailViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }

    // "AWSRestorePasswordMessage", "EmailButtonClick", "ContinueButtonTitle".
    std::string emailInfoText() const;
    std::string emailPlaceholder() const;
    std::string continueButtonTitle() const;
    // The address the field shows when the screen loads.
    const std::string& login() const { return login_; }
    void setLogin(std::string login) { login_ = std::move(login); }

    void viewDidLoad();
    void emailTextDidChanged(const std::string& text);
    void continueClickWithEnteredEmail(const std::string& text);

private:
    std::weak_ptr<OVCEnterRecoveryEmailViewModelDelegate> delegate_;
    std::weak_ptr<OVCEnterRecoveryEmailViewModelUIDelegate> viewModelUIDelegate_;
    std::string login_;
};

}  // namespace orv
