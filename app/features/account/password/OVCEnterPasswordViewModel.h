#pragma once

// The recovery flow's new-password page: the account's address it was made with, the new
// password twice. Reset only for a password rated medium or high whose repetition is exactly
// the same (nothing trimmed); the strength line empty while the password is.

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordStringsDataSource.h"
#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCEnterPasswordViewModelDelegate {
public:
    virtual ~OVCEnterPasswordViewModelDelegate() = default;
    virtual void enterPasswordViewModelSubmitPassword(const std::string& password) = 0;
    virtual void enterPasswordViewModelDidCanceled() = 0;
};

class OVCEnterPasswordViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void enableResetButton() = 0;
    virtual void disableResetButton() = 0;
    virtual void updatePasswordSecurityText(const std::string& text, int64_t securityType) = 0;
};

class OVCEnterPasswordViewModel : public OVViewModel {
public:
    explicit OVCEnterPasswordViewModel(std::string email) : email_(std::move(email)) {}

    const std::string& email() const { return email_; }
    std::shared_ptr<OVCEnterPasswordViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCEnterPasswordViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVCEnterPasswordViewModelUIDelegate> viewModelUIDelegate() const {
        return viewModelUIDelegate_.lock();
    }
    void setViewModelUIDelegate(std::weak_ptr<OVCEnterPasswordViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<OVPasswordSecurityProtocol>& passwordSecurityLogic() const { return passwordSecurityLogic_; }
    void setPasswordSecurityLogic(std::shared_ptr<OVPasswordSecurityProtocol> logic) {
        passwordSecurityLogic_ = std::move(logic);
    }
    const std::shared_ptr<OVCEnterPasswordStringsDataSource>& stringsDataSource() const { return stringsDataSource_; }
    void setStringsDataSource(std::shared_ptr<OVCEnterPasswordStringsDataSource> source) {
        stringsDataSource_ = std::move(source);
    }

    // Reset off.
    void viewDidLoad();
    // On every change of either field.
    void passwordTextDidChanged(const std::string& password, const std::string& retypePassword);
    // The password to the owner when the two are equal, else the mismatch alert.
    void submitClickWithPassword(const std::string& password, const std::string& retypePassword);
    void closeClick();

private:
    std::string email_;
    std::weak_ptr<OVCEnterPasswordViewModelDelegate> delegate_;
    std::weak_ptr<OVCEnterPasswordViewModelUIDelegate> viewModelUIDelegate_;
    std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic_;
    std::shared_ptr<OVCEnterPasswordStringsDataSource> stringsDataSource_;
};

}  // namespace orv
