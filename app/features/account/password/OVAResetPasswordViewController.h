#pragma once

// The reset step: the code in groups of three, the new password with its strength, the link
// back to the address, back and next. Built by its layout in "OVAAuthentication"; every
// observer and action in the screen's connections.

#include <memory>

#include "app/features/account/password/OVAResetPasswordStringsDataSource.h"
#include "app/features/account/password/OVAResetPasswordViewModel.h"
#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVAResetPasswordViewController : public OVAAuthenticationScreen,
                                       public ui::TextFieldDelegate,
                                       public OVAResetPasswordViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVAResetPasswordViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVAResetPasswordViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVAResetPasswordViewModel> viewModel);
    const std::shared_ptr<OVAResetPasswordStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void codeEditingChanged();
    void passwordEditingChanged();
    // Return moves from the code to the password and leaves the password; neither confirms.
    bool textFieldShouldReturn(ui::TextField& field) override;
    // The code field's edits go through the model's code formatter.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;

    void resetPasswordViewModelWillConfirm(OVAResetPasswordViewModel& viewModel) override;
    void resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& viewModel) override;
    void resetPasswordViewModelDidFailConfirmWithError(OVAResetPasswordViewModel& viewModel,
                                                       const std::optional<fnd::Error>& error) override;
    void resetPasswordViewModelDidUpdatePasswordSecurity(OVAResetPasswordViewModel& viewModel) override;

    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::TextField> codeTextField;
    std::weak_ptr<ui::TextField> passwordTextField;
    std::weak_ptr<ui::Label> passwordSecurityLevelLabel;
    std::weak_ptr<ui::Label> passwordHintLabel;
    std::weak_ptr<ui::Button> checkEmailButton;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

    static void registerLayout();

protected:
    void relabel() override;

private:
    void configureView();
    void updateNextButtonEnabledState();
    void updatePasswordSecurityLevelLabel();

    std::shared_ptr<OVAResetPasswordViewModel> viewModel_;
    std::shared_ptr<OVAResetPasswordStringsDataSource> strings_;
};

}  // namespace orv
