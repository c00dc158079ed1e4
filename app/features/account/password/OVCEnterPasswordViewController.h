#pragma once

// The recovery flow's new-password page: the line naming the account, the new password and its
// repetition (both with the eye button), the strength line, the tips and Reset, which stays off
// until the model allows it. Registered as "AWS/OVCEnterPasswordViewController"
// ("newPassword.<control>").

#include <memory>
#include <string>
#include <vector>

#include "app/features/account/password/OVCEnterPasswordViewModel.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orv {

class PasswordTextField;

class OVCEnterPasswordViewController : public AWSTermsAndPolicyBaseViewController,
                                       public ui::TextFieldDelegate,
                                       public OVCEnterPasswordViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCEnterPasswordViewController";
    // When the password field takes the focus after the page appeared.
    static constexpr double kFocusDelay = 0.5;
    // The platform's "done" return key.
    static constexpr int64_t kReturnKeyDone = 9;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCEnterPasswordViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCEnterPasswordViewModel> model) { viewModel_ = std::move(model); }

    std::weak_ptr<ui::Label> emailInfoLabel;
    std::weak_ptr<ui::Label> passwordSecurityLabel;
    std::weak_ptr<PasswordTextField> passwordTextField;
    std::weak_ptr<PasswordTextField> retypePasswordTextField;
    std::weak_ptr<ui::Label> retypePasswordLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::Button> submitButton;
    // Spacings and sizes read by the frame layout; the two widths are the side margins.
    std::weak_ptr<ui::LayoutConstraint> emailInfoLabelTopConstraint;
    std::weak_ptr<ui::LayoutConstraint> emailInfoLabelWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> passwordTextFieldTopConstraint;
    std::weak_ptr<ui::LayoutConstraint> passwordTextFieldHeightConstraint;
    std::weak_ptr<ui::LayoutConstraint> infoLabelWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> submitButtonTopConstraint;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The page's back action: the model's close.
    void backButtonAction();
    void submitButtonAction();
    void submitButtonTouchDownAction();
    void submitButtonTouchUpAction();
    void textFieldDidChange();
    bool textFieldShouldReturn(ui::TextField& field) override;

    void enableResetButton() override;
    void disableResetButton() override;
    void updatePasswordSecurityText(const std::string& text, int64_t securityType) override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

private:
    std::shared_ptr<OVCEnterPasswordViewModel> viewModel_;
    // The constraints' owners: the layout keeps them alive here.
    std::vector<ui::LayoutConstraintPtr> constraints_;
};

}  // namespace orv
