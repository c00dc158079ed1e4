#pragma once

// The sign-in sheet of the older flow: a pager of the form (0), the welcome page (1), the
// two-factor code (2) and the recovery key (3), driving the account session for a sign-in, a
// re-login and the completion of a sign-in that met the device limit. Its owner hands in the
// e-mail to prefill and the re-login flag, and hears success, cancel, the wish to register and
// the wish to recover the password. Registered as "AWS/AWSAuthorizationMasterViewController"
// ("authContainer.<control>"); its pager comes from the embed segue
// "AWSAuthorizationMasterViewController.pages".

#include <memory>
#include <string>

#include "app/features/account/older/AWSAuthorizationDelegates.h"
#include "app/features/account/older/AWSMasterContainerViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

namespace orv {

class AWSAuthorizationViewController;
class OVCEnterPasswordRecoveryCodeViewController;

class AWSAuthorizationMasterViewController : public AWSMasterContainerViewController,
                                             public AWSAuthorizationViewControllerDelegate,
                                             public OVCEnterPasswordRecoveryCodeViewModelDelegate {
public:
    static constexpr const char* kClassName = "AWSAuthorizationMasterViewController";
    enum Page : int { Form = 0, Welcome = 1, MFACode = 2, RecoveryKey = 3 };

    std::string className() const override { return kClassName; }

    const std::string& login() const { return login_; }
    void setLogin(std::string login) { login_ = std::move(login); }
    bool isReLogin() const { return reLogin_; }
    void setReLogin(bool reLogin) { reLogin_ = reLogin; }
    const std::string& password() const { return password_; }
    std::shared_ptr<AWSAuthorizationMasterViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSAuthorizationMasterViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<AWSAuthorizationMasterViewControllerSignInDelegate> signInDelegate() const {
        return signInDelegate_.lock();
    }

    // The form, made on first use; every call hands it the sheet's e-mail (once) and flag.
    std::shared_ptr<AWSAuthorizationViewController> getAWSAuthorizationViewController();
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>& mfaEnterCodeViewController();
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>&
    mfaSubmitRecoveryKeyViewController();

    std::shared_ptr<ui::ViewController> controllerByIndex(int index) override;
    void updateTitleLabel() override;
    void closeButtonAction() override;

    // A submit: re-login when the session is signed in and needs it, else a sign-in.
    void inputCompleted();
    void tryToSignIn();
    void reLogIn();
    void presentMFAEnterCodeViewController();
    void presentMFASubmitRecoveryKeyController();

    void awsAuthorizationViewControllerSubmitLogin(AWSAuthorizationViewController& form,
                                                   const std::string& login,
                                                   const std::string& password) override;
    void awsAuthorizationViewControllerDidSelectRegistration(
        AWSAuthorizationViewController& form) override;
    void awsAuthorizationViewControllerDidSelectPasswordRecovery(
        AWSAuthorizationViewController& form, const std::string& login) override;
    void welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel& viewModel) override;
    void enterPasswordRecoveryCodeViewModelDoneWithCode(
        OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel, const std::string& code) override;
    bool enterPasswordRecoveryCodeViewModelDidFailWithError(
        OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel,
        const std::optional<fnd::Error>& error) override;
    void enterPasswordRecoveryCodeViewModelResend() override;
    void enterPasswordRecoveryCodeViewModelCanceled() override;

    static void registerLayout();

protected:
    void pagesDidLoad() override;
    int welcomePageIndex() const override { return Welcome; }
    int64_t welcomePreviousAction() const override {
        return OVWelcomeLoggedInUserViewModel::SignIn;
    }

private:
    // A re-login under way (it may pass the code and key pages): its end reports success once.
    void finishReLogIn();
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> makeCodePage();

    std::string login_;
    bool reLogin_ = false;
    std::string password_;
    bool reLogInRunning_ = false;
    std::weak_ptr<AWSAuthorizationMasterViewControllerDelegate> delegate_;
    std::weak_ptr<AWSAuthorizationMasterViewControllerSignInDelegate> signInDelegate_;
    std::shared_ptr<AWSAuthorizationViewController> awsAuthorizationViewController_;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> mfaEnterCodeViewController_;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> mfaSubmitRecoveryKeyViewController_;
    std::weak_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> recoveryKeyModel_;
};

}  // namespace orv
