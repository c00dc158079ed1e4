/*
 * Adapts a view model and a strings source to the shared code step, which does the screen work and
 * calls back through the protected overrides. Values and actions are forwarded to the model, texts
 * to the strings source. The model is set from outside, before or after the view loads, while the
 * strings source is created in viewDidLoad.
 */
#pragma once

// The newer flow's two-factor code step on the shared code step: six digits in two groups of three, and the link to the recovery key for a lost device. Registered as
// "OVAAuthentication/OVASubmitMFACodeViewController".

#include <memory>

#include "app/features/account/twofactor/OVACodeStepScreen.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewModel.h"
#include "app/features/account/twofactor/OVASubmitMFACodeStringsDataSource.h"

namespace orv {

class OVASubmitMFACodeViewController : public OVACodeStepScreen, public OVASubmitMFACodeViewModelViewDelegate {
public:
    // Serves both as the layout's name and as the last part of the controller's registry key, so
    // the two registrations stay in step.
    static constexpr const char* kClassName = "OVASubmitMFACodeViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVASubmitMFACodeViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVASubmitMFACodeViewModel> viewModel);
    const std::shared_ptr<OVASubmitMFACodeStringsDataSource>& stringsDataSource() const { return strings_; }
    void viewDidLoad() override;

    // The outlets under the step's own names.
    std::shared_ptr<ui::TextField> mfaCodeTextField() const { return codeTextField.lock(); }
    // The same button as otherStepButton, and null when no view is connected or the view is gone.
    std::shared_ptr<ui::Button> recoveryCodeButton() const { return otherStepButton.lock(); }

    // The model brackets a submission with these calls: will starts the activity, did stops it,
    // and a failure presents its error.
    void submitMFACodeViewModelWillSubmitCode(OVASubmitMFACodeViewModel& viewModel) override;
    void submitMFACodeViewModelDidSubmitCode(OVASubmitMFACodeViewModel& viewModel) override;
    void submitMFACodeViewModelDidFailSubmitCodeWithError(OVASubmitMFACodeViewModel& viewModel, const std::optional<fnd::Error>& error) override;

    static void registerLayout();

protected:
    bool hasModel() const override { return viewModel_ != nullptr; }
    // Requires a model: formatter(), code(), setCode() and allowsSubmit() use viewModel_ without a
    // test, so callers ask hasModel() first, as the shared step does.
    std::shared_ptr<OVCodeFormatter> formatter() const override { return viewModel_->codeFormatter(); }
    const std::string& code() const override { return viewModel_->mfaCode(); }
    void setCode(std::string code) override { viewModel_->setMfaCode(std::move(code)); }
    bool allowsSubmit() const override { return viewModel_->allowsSubmit(); }
    // The buttons are connected whether or not a model is set, so the three actions test for it
    // themselves and a tap without one does nothing.
    void submit() override {
        if (viewModel_) viewModel_->submit();
    }
    void switchStep() override {
        if (viewModel_) viewModel_->switchToSubmitRecoveryCode();
    }
    void cancel() override {
        if (viewModel_) viewModel_->cancel();
    }
    // Texts asked for before viewDidLoad has created the strings source come back empty instead of
    // failing; the other text overrides follow the same rule.
    std::string stepTitle() const override { return strings_ ? strings_->stepTitle() : std::string(); }
    std::string backTitle() const override { return strings_ ? strings_->backButtonTitle() : std::string(); }
    std::string nextTitle() const override { return strings_ ? strings_->nextButtonTitle() : std::string(); }
    std::string placeholder() const override { return strings_ ? strings_->mfaCodeTextFieldPlaceholder() : std::string(); }
    fnd::AttributedString otherStepTitle(const fnd::TextAttributes& regular,
                                         const fnd::TextAttributes& action) const override {
        return strings_ ? strings_->recoveryCodeButtonAttributedTitle(regular, action) : fnd::AttributedString();
    }

private:
    std::shared_ptr<OVASubmitMFACodeViewModel> viewModel_;
    // Null until viewDidLoad, and replaced by a new object if that runs again.
    std::shared_ptr<OVASubmitMFACodeStringsDataSource> strings_;
};

}  // namespace orv
