/*
 * Declares a controller that stands between the sign-in model and the views its layout creates. It
 * owns the model and the strings but refers to the views weakly, and acts as delegate for the text
 * fields, the link label and the model. A model may be set at any time; its values appear once the
 * view is loaded.
 */
#pragma once

// The newer sign-in: e-mail and password, the reset link, the switch to sign-up and the terms
// links. Built by its layout in "OVAAuthentication"; every observer and action in the
// screen's connections.

#include <memory>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "app/features/account/signin/OVASignInStringsDataSource.h"
#include "app/features/account/signin/OVASignInViewModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVASignInViewController : public OVAAuthenticationScreen,
                                public ui::TextFieldDelegate,
                                public OVLinkLabelDelegate,
                                public OVASignInViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVASignInViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVASignInViewModel>& viewModel() const { return viewModel_; }
    // Stores the model and shows its fields.
    void setViewModel(std::shared_ptr<OVASignInViewModel> viewModel);
    // Null until viewDidLoad creates it.
    const std::shared_ptr<OVASignInStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void emailEditingChanged();
    void passwordEditingChanged();
    void signIn();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void didClickLinkWithLabel(OVLinkLabel& label, const std::string& linkString) override;

    // These three arrive only if the screen has been made the model's view delegate, which
    // setViewModel does not do.
    void signInViewModelWillSignIn(OVASignInViewModel& viewModel) override;
    void signInViewModelDidSignIn(OVASignInViewModel& viewModel) override;
    void signInViewModelDidFailSignInWithError(OVASignInViewModel& viewModel,
                                               const std::optional<fnd::Error>& error) override;

    // The views below are filled in by the builder in registerLayout and owned by the view tree,
    // so each pointer is empty before loading and must be locked and checked.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::TextField> passwordTextField;
    std::weak_ptr<ui::Button> resetPasswordButton;
    std::weak_ptr<ui::Button> signInButton;
    std::weak_ptr<ui::Button> signUnButton;
    std::weak_ptr<ui::Button> termsOfServiceButton;
    std::weak_ptr<ui::Button> privacyPolicyButton;
    std::weak_ptr<OVLinkLabel> termsPolicyLabel;
    // The parent of the views above, resized to the screen's bounds on each layout pass.
    std::weak_ptr<ui::View> temporaryContentView;

    static void registerLayout();

protected:
    void relabel() override;

private:
    void configureView();
    void updateSignInButton();

    // Shared ownership keeps the model alive during a sign-in, whose result is dropped once the
    // model is gone. The model holds its delegates weakly, so this makes no cycle.
    std::shared_ptr<OVASignInViewModel> viewModel_;
    std::shared_ptr<OVASignInStringsDataSource> strings_;
};

}  // namespace orv
