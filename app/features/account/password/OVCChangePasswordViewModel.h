#pragma once

// The change of a signed-in user's password: the current one, the new one (rated by the password
// rules) and its repetition. Done only for a current password, a new one rated medium or high
// and an exactly equal repetition; the session changes the user-pool password, and the
// coordinator closes the screen on success.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVCAuth;
class OVCUser;

class OVCChangePasswordViewModelDelegate {
public:
    virtual ~OVCChangePasswordViewModelDelegate() = default;
    virtual void changePasswordViewModelBackButtonDidPress() = 0;
    virtual void changePasswordViewModelChangePasswordSuccess() = 0;
};

class OVCChangePasswordViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void updatePasswordSecurityValidationHintWithText(const std::string& text, int64_t securityType) = 0;
    virtual void updatePasswordRepeatValidationHintWithText(const std::string& text) = 0;
};

class OVCChangePasswordViewModel : public std::enable_shared_from_this<OVCChangePasswordViewModel> {
public:
    explicit OVCChangePasswordViewModel(std::shared_ptr<OVCUser> user) : ovcUser_(std::move(user)) {}
    static std::shared_ptr<OVCChangePasswordViewModel> initWithOVCUser(std::shared_ptr<OVCUser> user) {
        return std::make_shared<OVCChangePasswordViewModel>(std::move(user));
    }

    std::shared_ptr<OVCChangePasswordViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<OVCChangePasswordViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<OVCChangePasswordViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCChangePasswordViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<OVPasswordSecurityProtocol>& passwordSecurityLogic() const { return passwordSecurityLogic_; }
    void setPasswordSecurityLogic(std::shared_ptr<OVPasswordSecurityProtocol> logic) {
        passwordSecurityLogic_ = std::move(logic);
    }
    using ChangeCompletion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    using ChangeCall = std::function<void(const std::string& password, const std::string& proposedPassword,
                                          ChangeCompletion completion)>;
    // Stands in for the session's change (tests script the answer); the session's own unless set.
    void setChangeCall(ChangeCall call) { changeCall_ = std::move(call); }
    // The session the change goes to; the shared one unless set.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    const std::shared_ptr<OVCUser>& ovcUser() const { return ovcUser_; }

    const std::string& passwordOld() const { return passwordOld_; }
    void setPasswordOld(std::string text) { passwordOld_ = std::move(text); }
    const std::string& passwordNew() const { return passwordNew_; }
    void setPasswordNew(std::string text) { passwordNew_ = std::move(text); }
    const std::string& passwordRepeat() const { return passwordRepeat_; }
    void setPasswordRepeat(std::string text) { passwordRepeat_ = std::move(text); }

    bool isChangePasswordEnabled() const;
    // The new password's strength and its name to the screen.
    void validateNewPassword();
    // The repetition's hint: empty while it is a non-empty beginning of the new password or
    // equal to it, else the mismatch text.
    void validateRepeatPassword();
    void changePassword();
    void backButtonDidPress();

private:
    int64_t strengthOfNewPassword() const;

    std::weak_ptr<OVCChangePasswordViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVCChangePasswordViewModelDelegate> delegate_;
    std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    ChangeCall changeCall_;
    std::shared_ptr<OVCUser> ovcUser_;
    std::string passwordOld_;
    std::string passwordNew_;
    std::string passwordRepeat_;
};

}  // namespace orv
