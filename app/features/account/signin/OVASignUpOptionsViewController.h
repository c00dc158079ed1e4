/*
 * Declares the controller between the sign-up controls and their view model; it is at once the
 * delegate of the text field, the terms label and the model. It owns the model and the strings
 * through shared pointers but refers to the controls weakly, since the view tree keeps those
 * alive. Layout registration comes first, then creation by name, and the model can follow at a
 * time of the caller's choosing.
 */
#pragma once

// The sign-up options: the address to check, sign-up with Facebook (no action of its own) or
// Google, the switch to sign-in and the terms links. Built by its layout in
// "OVAAuthentication"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "app/features/account/signin/OVASignUpOptionsStringsDataSource.h"
#include "app/features/account/signin/OVASignUpOptionsViewModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVASignUpOptionsViewController : public OVAAuthenticationScreen,
                                       public ui::TextFieldDelegate,
                                       public OVLinkLabelDelegate,
                                       public OVASignUpOptionsViewModelViewDelegate {
public:
    // Used for both the layout and the registry entry, so a change here also changes the name
    // callers have to ask for.
    static constexpr const char* kClassName = "OVASignUpOptionsViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVASignUpOptionsViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVASignUpOptionsViewModel> viewModel);
    const std::shared_ptr<OVASignUpOptionsStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void emailEditingChanged();
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    void didClickLinkWithLabel(OVLinkLabel& label, const std::string& linkString) override;

    void signUpOptionsViewModelWillVerifyEmail(OVASignUpOptionsViewModel& viewModel) override;
    void signUpOptionsViewModelDidVerifyEmail(OVASignUpOptionsViewModel& viewModel) override;
    void signUpOptionsViewModelDidFailVerifyEmailWithError(OVASignUpOptionsViewModel& viewModel,
                                                           const std::optional<fnd::Error>& error) override;

    // The outlets are filled while the layout is built with this controller as owner. They are
    // empty before that and once the view tree is gone, so lock and check each one before use.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> separatorLabel;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::Button> emailSignUpButton;
    std::weak_ptr<ui::Button> facebookSignUpButton;
    std::weak_ptr<ui::Button> googleSignUpButton;
    std::weak_ptr<ui::Button> signInButton;
    std::weak_ptr<ui::Button> termsOfServiceButton;
    std::weak_ptr<ui::Button> privacyPolicyButton;
    std::weak_ptr<OVLinkLabel> termsPolicyLabel;
    // The parent of all the controls, stretched to the full bounds at each layout pass; the frames
    // of the controls are in its coordinates.
    std::weak_ptr<ui::View> temporaryContentView;

    static void registerLayout();

protected:
    void relabel() override;

private:
    void configureView();
    void updateSignUpButton();

    // Null until setViewModel, which also accepts null; the handlers check it before each use.
    std::shared_ptr<OVASignUpOptionsViewModel> viewModel_;
    // Null until viewDidLoad, and so is the result of stringsDataSource().
    std::shared_ptr<OVASignUpOptionsStringsDataSource> strings_;
};

}  // namespace orv
