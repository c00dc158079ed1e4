/*
 * Declares the page as the link between its controls and the password model: the controls report
 * text and taps, and the model answers through the overridden UI delegate methods. The layout
 * fills the outlets, setViewModel supplies the model, and viewWillAppear joins the two. Without a
 * model the page still shows, but typing and taps reach nobody.
 */
#pragma once

// The registration's password page: who registers (avatar, name, e-mail), the password field
// with its strength line and the tips, Next and the back buttons. Its model decides the steps.
// Registered as "AWS/AWSRegistrationPasswordViewController" ("registrationPassword.<control>").

#include <memory>
#include <string>

#include "app/features/account/older/AWSRegistrationPasswordViewModel.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/ui/TextField.h"

namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace orv {

class OVBorderedButton;
class PasswordTextField;

// Both delegate interfaces are obtained with dynamic_pointer_cast from the object's own pointer,
// so they must stay public bases or the cast gives null.
class AWSRegistrationPasswordViewController
    : public AWSTermsAndPolicyBaseViewController,
      public ui::TextFieldDelegate,
      public AWSRegistrationEnterPasswordViewModelUIDelegate {
public:
    // Also the key of the layout and the end of the registered name.
    static constexpr const char* kClassName = "AWSRegistrationPasswordViewController";
    // When the field takes the focus after the page appeared.
    static constexpr double kFocusDelay = 0.5;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<AWSRegistrationPasswordViewModel>& viewModel() const {
        return viewModel_;
    }
    // Just stores the model; it is connected and started at the next viewWillAppear.
    void setViewModel(std::shared_ptr<AWSRegistrationPasswordViewModel> model) {
        viewModel_ = std::move(model);
    }

    // Filled by registerLayout and owned by the view tree, so lock each outlet and check it before
    // use.
    std::weak_ptr<ui::ImageView> userImageView;
    std::weak_ptr<ui::Label> userNameLabel;
    std::weak_ptr<ui::Label> emailLabel;
    std::weak_ptr<PasswordTextField> passwordTextField;
    std::weak_ptr<ui::View> separator2View;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> backButtoniPad;
    std::weak_ptr<OVBorderedButton> nextButton;
    std::weak_ptr<ui::Label> tipsForStrongPasswordLabel;
    std::weak_ptr<ui::Label> passwordSecurityLevelLabel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;
    void setupFontsForTraitCollection(const ui::TraitCollection& traits);
    void updateUIForTraitCollections();

    void enableNextButton() override;
    void disableNextButton() override;
    void hideKeyboardIfNeeded() override;
    void changePasswordTypeWithPlaceholderText(const std::string& text) override;
    void updatePasswordSecurityText(const std::string& text, int64_t securityType) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;

    void textFieldDidChange();
    void nextButtonAction();
    void backButtonAction();
    bool textFieldShouldReturn(ui::TextField& field) override;

    static void registerLayout();

private:
    // Clears the field and reports the empty text to the model.
    void emptyField();
    void showUserImage();

    // May be null; the methods that use it check first.
    std::shared_ptr<AWSRegistrationPasswordViewModel> viewModel_;
};

}  // namespace orv
