#pragma once

// The sign-in form of the older flow: the e-mail and password fields, the sign-in button
// (enabled for a non-empty password and an address that passes the e-mail check as typed), the
// forgot-password and registration links (the second hidden in re-login mode) and the terms
// line. Nothing typed is trimmed. Registered as "AWS/AWSAuthorizationViewController"
// ("signInForm.<control>").

#include <memory>
#include <string>

#include "app/features/account/older/AWSAuthorizationDelegates.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/ui/TextField.h"

namespace ui {
class Button;
class View;
}  // namespace ui

namespace orv {

class OVBorderedButton;
class PasswordTextField;

class AWSAuthorizationViewController : public AWSTermsAndPolicyBaseViewController,
                                       public ui::TextFieldDelegate,
                                       public AWSAuthorizationMasterViewControllerSignInDelegate {
public:
    static constexpr const char* kClassName = "AWSAuthorizationViewController";

    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::TextField> loginTextField;
    std::weak_ptr<PasswordTextField> passwordTextField;
    std::weak_ptr<ui::Button> restorePasswordButton;
    std::weak_ptr<OVBorderedButton> authButton;
    std::weak_ptr<ui::Button> registrationButton;
    std::weak_ptr<ui::View> separatorView1;
    std::weak_ptr<ui::View> separatorView2;

    bool isFirstRun() const { return isFirstRun_; }
    const std::string& login() const { return login_; }
    void setLogin(std::string login) { login_ = std::move(login); }
    bool isReLogin() const { return reLogin_; }
    // The registration link follows at once when the view has loaded.
    void setReLogin(bool reLogin);
    std::shared_ptr<AWSAuthorizationViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSAuthorizationViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setupFontsForTraitCollection(const ui::TraitCollection& traits);
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;

    void updateAuthButton();
    void textFieldDidChange();
    void authButtonAction();
    void restorePasswordButtonAction();
    void registrationButtonAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void awsAuthorizationMasterViewControllerSignInDataWrong() override;
    std::string actionButtonTitle() const;

    // The field and title fonts in points for the traits: 15 and 17, or 17 and 22 on a
    // regular-width tablet.
    static double fieldFontSize(const ui::TraitCollection& traits);
    static double authTitleFontSize(const ui::TraitCollection& traits);

    static void registerLayout();

private:
    std::string login_;
    bool reLogin_ = false;
    bool isFirstRun_ = false;
    std::weak_ptr<AWSAuthorizationViewControllerDelegate> delegate_;
};

}  // namespace orv
