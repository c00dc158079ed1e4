/*
 * Joins the sign-up form to an OVASignUpViewModel. As the fields' delegate the controller steers
 * the focus and the e-mail's letter case; as the model's view delegate it shows activity, errors
 * and password strength. The outlets are public because the layout closure fills them from
 * outside, before viewDidLoad styles and connects them.
 */
#pragma once

// The sign-up step: name, e-mail and password with its strength, back and next. Built by its
// layout in "OVAAuthentication"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "app/features/account/signin/OVASignUpStepStringsDataSource.h"
#include "app/features/account/signin/OVASignUpViewModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

// Setting the model does not make the controller its view delegate: whoever joins the two must
// also call the model's setViewDelegate, or no callback arrives here.
class OVASignUpViewController : public OVAAuthenticationScreen,
                                public ui::TextFieldDelegate,
                                public OVASignUpViewModelViewDelegate {
public:
    // Names both the layout and the last part of the registry key, so the two cannot drift apart.
    static constexpr const char* kClassName = "OVASignUpViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVASignUpViewModel>& viewModel() const { return viewModel_; }
    // Stores the model and shows its fields.
    void setViewModel(std::shared_ptr<OVASignUpViewModel> viewModel);
    // Null until viewDidLoad creates it.
    const std::shared_ptr<OVASignUpStepStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void userNameEditingChanged();
    void emailEditingChanged();
    void passwordEditingChanged();
    void signUp();
    void cancel();
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Typed text goes into the e-mail field lower-cased.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;

    // Each of these callbacks does its work inside onMain, so the effect may come after the call
    // has returned.
    void signUpViewModelWillSignUp(OVASignUpViewModel& viewModel) override;
    void signUpViewModelDidSignUp(OVASignUpViewModel& viewModel) override;
    void signUpViewModelDidFailSignUpWithError(OVASignUpViewModel& viewModel,
                                               const std::optional<fnd::Error>& error) override;
    void signUpViewModelWillSignIn(OVASignUpViewModel& viewModel) override;
    void signUpViewModelDidSignIn(OVASignUpViewModel& viewModel) override;
    void signUpViewModelDidFailSignInWithError(OVASignUpViewModel& viewModel,
                                               const std::optional<fnd::Error>& error) override;
    void signUpViewModelDidUpdatePasswordSecurity(OVASignUpViewModel& viewModel) override;

    // The outlets are weak because the root view holds its subviews; lock each one and test it
    // before use.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> passwordSecurityLevelLabel;
    std::weak_ptr<ui::Label> passwordHintLabel;
    std::weak_ptr<ui::TextField> userNameTextField;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::TextField> passwordTextField;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

    // Has to run before a controller of this class is requested from the registry.
    static void registerLayout();

protected:
    void relabel() override;

private:
    void configureView();
    void updateNextButton();
    void updatePasswordSecurityLevelLabel();

    // Owned here, while the model refers back to its view delegate only weakly, so the two do not
    // keep each other alive.
    std::shared_ptr<OVASignUpViewModel> viewModel_;
    std::shared_ptr<OVASignUpStepStringsDataSource> strings_;
};

}  // namespace orv
