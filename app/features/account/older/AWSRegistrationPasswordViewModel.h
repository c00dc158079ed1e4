#pragma once

// The registration's password step in two parts: the first entry, then its confirmation, which
// must equal it exactly; Next only for a password rated medium or high in either part. A model
// lives for one visit of the page.

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/graphics/Image.h"

namespace orv {

class AWSRegistrationPasswordViewModelDelegate {
public:
    virtual ~AWSRegistrationPasswordViewModelDelegate() = default;
    virtual void awsRegistrationPasswordViewModelSubmitPassword(const std::string& password) = 0;
    virtual void awsRegistrationPasswordViewModelDidCanceled() = 0;
};

class AWSRegistrationEnterPasswordViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    virtual void enableNextButton() = 0;
    virtual void disableNextButton() = 0;
    virtual void hideKeyboardIfNeeded() = 0;
    virtual void updatePasswordSecurityText(const std::string& text, int64_t securityType) = 0;
    virtual void changePasswordTypeWithPlaceholderText(const std::string& text) = 0;
};

class AWSRegistrationPasswordViewModel : public OVViewModel {
public:
    enum PasswordType : int64_t { FirstEntry = 0, Confirmation = 1 };

    int64_t passwordType() const { return passwordType_; }
    // 0 forgets the first entry; each known step gives the field its placeholder.
    void setPasswordType(int64_t type);
    const std::string& password() const { return password_; }
    bool isStarted() const { return isStarted_; }

    const std::string& userName() const { return userName_; }
    void setUserName(std::string name) { userName_ = std::move(name); }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const cg::ImagePtr& userImage() const { return userImage_; }
    void setUserImage(cg::ImagePtr image) { userImage_ = std::move(image); }
    const std::shared_ptr<OVPasswordSecurityProtocol>& passwordSecurityLogic() const {
        return passwordSecurityLogic_;
    }
    void setPasswordSecurityLogic(std::shared_ptr<OVPasswordSecurityProtocol> logic) {
        passwordSecurityLogic_ = std::move(logic);
    }
    std::shared_ptr<AWSRegistrationPasswordViewModelDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSRegistrationPasswordViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<AWSRegistrationEnterPasswordViewModelUIDelegate> viewModelUIDelegate() const {
        return viewModelUIDelegate_.lock();
    }
    void setViewModelUIDelegate(
        std::weak_ptr<AWSRegistrationEnterPasswordViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }

    // Once a model: Next off, then the first step.
    void start();
    void submitPassword(const std::string& text);
    void passwordTextDidChanged(const std::string& text);
    void backClick();

private:
    int64_t passwordType_ = FirstEntry;
    std::string password_;
    bool isStarted_ = false;
    std::string userName_;
    std::string email_;
    cg::ImagePtr userImage_;
    std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic_;
    std::weak_ptr<AWSRegistrationPasswordViewModelDelegate> delegate_;
    std::weak_ptr<AWSRegistrationEnterPasswordViewModelUIDelegate> viewModelUIDelegate_;
};

}  // namespace orv
