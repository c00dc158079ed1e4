#pragma once

// The registration sheet of the older flow: a pager of the provider choice (0), name, e-mail
// and avatar (1), the password (2) and the welcome page (3). Apple and Google sign in at once;
// e-mail registers the account, signs it in with the same address and password, sends the
// marketing consents and the avatar without waiting and shows the welcome page with what was
// entered. Registered as "AWS/AWSRegistrationMasterViewController"
// ("registrationContainer.<control>"); its pager comes from the embed segue
// "AWSRegistrationMasterViewController.pages".

#include <memory>
#include <optional>
#include <string>

#include "app/features/account/older/AWSMasterContainerViewController.h"
#include "app/features/account/older/AWSRegistrationDataViewController.h"
#include "app/features/account/older/AWSRegistrationPasswordViewModel.h"
#include "app/features/account/older/AWSRegistrationViewController.h"

namespace orv {

class AWSRegistrationPasswordViewController;

class AWSRegistrationMasterViewControllerDelegate {
public:
    virtual ~AWSRegistrationMasterViewControllerDelegate() = default;
    virtual void awsRegistrationMasterViewControllerRegistrationSuccess() {}
    virtual void awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(
        const std::optional<std::string>& /*email*/) {}
    virtual void awsRegistrationMasterViewControllerDidCancel() {}
};

class AWSRegistrationMasterViewController : public AWSMasterContainerViewController,
                                            public AWSRegistrationViewControllerDelegate,
                                            public AWSRegistrationDataViewControllerDelegate,
                                            public AWSRegistrationPasswordViewModelDelegate {
public:
    static constexpr const char* kClassName = "AWSRegistrationMasterViewController";
    enum Page : int { Providers = 0, Data = 1, Password = 2, Welcome = 3 };

    std::string className() const override { return kClassName; }

    const std::string& userName() const { return userName_; }
    const std::string& email() const { return email_; }
    const cg::ImagePtr& userImage() const { return userImage_; }
    const std::string& password() const { return password_; }
    std::shared_ptr<AWSRegistrationMasterViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSRegistrationMasterViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    std::shared_ptr<AWSRegistrationViewController> getAWSRegistrationViewController();
    // Hands the page the sheet's name, e-mail and avatar on every call.
    std::shared_ptr<AWSRegistrationDataViewController> getAWSRegistrationDataViewController();
    // Gives the page a new model on every call, so every visit starts from the first entry.
    std::shared_ptr<AWSRegistrationPasswordViewController>
    getAWSRegistrationPasswordViewController();

    std::shared_ptr<ui::ViewController> controllerByIndex(int index) override;
    void updateTitleLabel() override;
    void closeButtonAction() override;

    void tryToRegister();
    void goToAuthorizationViewControllerWithUserEmail(const std::optional<std::string>& email);
    // "ErrorDialogTitle" with the error's text and one "OkButtonTitle".
    void showAlertWithError(const std::optional<fnd::Error>& error);

    void awsRegistrationViewControllerRegisterWithType(AWSRegistrationViewController& screen,
                                                       int64_t type) override;
    void awsRegistrationViewControllerAuthorizationDidPress(
        AWSRegistrationViewController& screen) override;
    void awsRegistrationDataViewControllerSubmitUserName(AWSRegistrationDataViewController& screen,
                                                         const std::string& userName,
                                                         const std::string& email,
                                                         const cg::ImagePtr& userImage) override;
    void awsRegistrationDataViewControllerAuthorizationDidPress(
        AWSRegistrationDataViewController& screen) override;
    void awsRegistrationPasswordViewModelSubmitPassword(const std::string& password) override;
    void awsRegistrationPasswordViewModelDidCanceled() override;
    void welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel& viewModel) override;

    static void registerLayout();

protected:
    void pagesDidLoad() override;
    int welcomePageIndex() const override { return Welcome; }
    int64_t welcomePreviousAction() const override {
        return OVWelcomeLoggedInUserViewModel::Registration;
    }
    void configureDeviceListNavigationController(ui::NavigationController& navigation) override;

private:
    void signInWithProvider(int64_t type);
    void signInAfterSignUp();

    std::string userName_;
    std::string email_;
    cg::ImagePtr userImage_;
    std::string password_;
    std::weak_ptr<AWSRegistrationMasterViewControllerDelegate> delegate_;
    std::shared_ptr<AWSRegistrationViewController> awsRegistrationViewController_;
    std::shared_ptr<AWSRegistrationDataViewController> awsRegistrationDataViewController_;
    std::shared_ptr<AWSRegistrationPasswordViewController> awsRegistrationPasswordViewController_;
};

}  // namespace orv
