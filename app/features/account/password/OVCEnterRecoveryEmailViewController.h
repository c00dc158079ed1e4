#pragma once

// The recovery flow's e-mail page: the explanation, the address field (filled with the model's
// login when it loads) and the button that asks for a reset code, enabled only for a valid
// address. Registered as "AWS/OVCEnterRecoveryEmailViewController".

#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterRecoveryEmailViewModel.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace ui {
class Label;
}

namespace orv {

class OVCEnterRecoveryEmailViewController : public AWSTermsAndPolicyBaseViewController,
                                            public ui::TextFieldDelegate,
                                            public OVCEnterRecoveryEmailViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCEnterRecoveryEmailViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCEnterRecoveryEmailViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVCEnterRecoveryEmailViewModel> model) { viewModel_ = std::move(model); }

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::LayoutConstraint> infoLabelTopContraint;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::LayoutConstraint> emailTextFieldTopContraint;
    std::weak_ptr<ui::Button> requestRecoveryButton;
    std::weak_ptr<ui::LayoutConstraint> requestRecoveryButtonTopContraint;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void requestRecoveryButtonAction();
    void requestRecoveryButtonTouchDownAction();
    void requestRecoveryButtonTouchUpAction();
    void textFieldDidChange();
    bool textFieldShouldReturn(ui::TextField& field) override;

    void enableContinueButton() override;
    void disableContinueButton() override;
    // RGB 50, 209, 150.
    static cg::Color buttonColor();

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

private:
    std::shared_ptr<OVCEnterRecoveryEmailViewModel> viewModel_;
    // The constraints' owners: the layout keeps them alive here.
    std::vector<ui::LayoutConstraintPtr> spacings_;
};

}  // namespace orv
