/*
 * Fits the recovery-key step into the shared screen by answering the base's protected hooks. The
 * base passes the entered key to the model through setCode and learns from the other hooks whether
 * Next is allowed and which texts to show. Titles are empty until viewDidLoad creates the strings
 * object, and the code hooks need a model, which hasModel tells.
 */
#pragma once

// The newer flow's recovery-key step on the shared code step: twelve digits or capitals in four groups of three (typed letters upper-cased), and the link back to the code. Registered as
// "OVAAuthentication/OVASubmitRecoveryCodeViewController".

#include <memory>

#include "app/features/account/twofactor/OVACodeStepScreen.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewModel.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeStringsDataSource.h"

namespace orv {

class OVASubmitRecoveryCodeViewController : public OVACodeStepScreen, public OVASubmitRecoveryCodeViewModelViewDelegate {
public:
    // Used as the layout name and as the last part of the registry key, so a rename here changes
    // both.
    static constexpr const char* kClassName = "OVASubmitRecoveryCodeViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVASubmitRecoveryCodeViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVASubmitRecoveryCodeViewModel> viewModel);
    // Null until viewDidLoad has run.
    const std::shared_ptr<OVASubmitRecoveryCodeStringsDataSource>& stringsDataSource() const { return strings_; }
    void viewDidLoad() override;

    // The outlets under the step's own names.
    std::shared_ptr<ui::TextField> recoveryCodeTextField() const { return codeTextField.lock(); }
    // The base's link to the other step, which here leads back to the code; null once the button
    // is gone.
    std::shared_ptr<ui::Button> mfaCodeButton() const { return otherStepButton.lock(); }

    void submitRecoveryCodeViewModelWillSubmitCode(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelDidSubmitCode(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelDidFailSubmitCodeWithError(OVASubmitRecoveryCodeViewModel& viewModel, const std::optional<fnd::Error>& error) override;
    void submitRecoveryCodeViewModelWillSignIn(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelDidSignIn(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelDidFailSignInWithError(OVASubmitRecoveryCodeViewModel& viewModel, const std::optional<fnd::Error>& error) override;

    static void registerLayout();

protected:
    // Must be true before formatter, code, setCode or allowsSubmit is called, since they use
    // viewModel_ without a check.
    bool hasModel() const override { return viewModel_ != nullptr; }
    std::shared_ptr<OVCodeFormatter> formatter() const override { return viewModel_->codeFormatter(); }
    // Refers into the model, so copy it before setCode or a new model replaces the string.
    const std::string& code() const override { return viewModel_->recoveryCode(); }
    void setCode(std::string code) override { viewModel_->setRecoveryCode(std::move(code)); }
    bool allowsSubmit() const override { return viewModel_->allowsSubmit(); }
    // Checks the model itself, so a tap on a screen without one does nothing; the next two do the
    // same.
    void submit() override {
        if (viewModel_) viewModel_->submit();
    }
    void switchStep() override {
        if (viewModel_) viewModel_->switchToSubmitMFACode();
    }
    void cancel() override {
        if (viewModel_) viewModel_->cancel();
    }
    std::string stepTitle() const override { return strings_ ? strings_->stepTitle() : std::string(); }
    std::string backTitle() const override { return strings_ ? strings_->backButtonTitle() : std::string(); }
    std::string nextTitle() const override { return strings_ ? strings_->nextButtonTitle() : std::string(); }
    std::string placeholder() const override { return strings_ ? strings_->recoveryCodeTextFieldPlaceholder() : std::string(); }
    fnd::AttributedString otherStepTitle(const fnd::TextAttributes& regular,
                                         const fnd::TextAttributes& action) const override {
        return strings_ ? strings_->mfaCodeButtonAttributedTitle(regular, action) : fnd::AttributedString();
    }

private:
    // Owned here, while the model holds its view delegate weakly, so the two form no cycle.
    std::shared_ptr<OVASubmitRecoveryCodeViewModel> viewModel_;
    std::shared_ptr<OVASubmitRecoveryCodeStringsDataSource> strings_;
};

}  // namespace orv
