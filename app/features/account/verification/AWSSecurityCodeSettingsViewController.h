#pragma once

// The older screen that turns the security code on and takes the phone number codes go to:
// the switch enables the number field (prefilled "+7"); next is enabled with the switch off
// whatever the field holds, and with it on only with a number. Its delegate hears the choice.
// Registered as "AWS/AWSSecurityCodeSettingsViewController".

#include <memory>
#include <string>

#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"

namespace ui {
class Label;
class Switch;
class TextField;
}  // namespace ui

namespace orv {

class AWSSecurityCodeSettingsViewController;

class AWSSecurityCodeSettingsViewControllerDelegate {
public:
    virtual ~AWSSecurityCodeSettingsViewControllerDelegate() = default;
    virtual void awsSecurityCodeSettingsViewControllerDidCanceled(AWSSecurityCodeSettingsViewController& screen) = 0;
    // The switch's state and the number as typed.
    virtual void awsSecurityCodeSettingsViewControllerDidFinish(AWSSecurityCodeSettingsViewController& screen,
                                                                bool mfaEnabled, const std::string& phoneNumber) = 0;
};

class AWSSecurityCodeSettingsViewController : public AWSTermsAndPolicyBaseViewController {
public:
    static constexpr const char* kClassName = "AWSSecurityCodeSettingsViewController";

    std::string className() const override { return kClassName; }

    std::shared_ptr<AWSSecurityCodeSettingsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AWSSecurityCodeSettingsViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    std::weak_ptr<ui::TextView> text1TextView;
    std::weak_ptr<ui::Label> enableSecurityCodeTitleLabel;
    std::weak_ptr<ui::Switch> enableSecurityCodeSwitch;
    std::weak_ptr<ui::View> separator1View;
    std::weak_ptr<ui::View> separator2View;
    std::weak_ptr<ui::View> separator3View;
    std::weak_ptr<ui::TextView> text2TextView;
    std::weak_ptr<ui::TextField> securityCodeTextField;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> submitButton;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void switchValueChanged();
    void updateSubmitButton();
    void backButtonDidPress();
    void submitButtonDidPress();

    static void registerLayout();

private:
    void takeKeyboardAway();

    std::weak_ptr<AWSSecurityCodeSettingsViewControllerDelegate> delegate_;
};

}  // namespace orv
