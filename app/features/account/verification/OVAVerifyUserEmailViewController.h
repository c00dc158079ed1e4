/*
 * Joins the verification model to its views in both directions: the screen holds the model
 * strongly and calls it on user input, while the model reports back through the view delegate
 * interface implemented here. The outlets, the strings source and the model arrive at different
 * times, so the private configure methods check for what they need.
 */
#pragma once

// The newer e-mail verification step: the explanation, the grouped code field, the resend link
// with its countdown label counting to the moment resending is allowed, back and next. Built by
// its layout in "OVAAuthentication"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "app/features/account/verification/OVAVerifyUserEmailStringsDataSource.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewModel.h"
#include "app/kit/uikit/pickers/OVTimerLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

// Its shared state is small: the code, the address and the resend window live in the model, and
// the screen reads them afresh whenever it updates a view.
class OVAVerifyUserEmailViewController : public OVAAuthenticationScreen,
                                         public ui::TextFieldDelegate,
                                         public OVAVerifyUserEmailViewModelViewDelegate {
public:
    // Names the layout and ends the controller registry key, so a change here changes both
    // lookups.
    static constexpr const char* kClassName = "OVAVerifyUserEmailViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVAVerifyUserEmailViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVAVerifyUserEmailViewModel> viewModel);
    const std::shared_ptr<OVAVerifyUserEmailStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Runs on each editing change of the code field and stores the bare code in the model.
    void codeEditingChanged();
    // The code field's edits go through the model's code formatter.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;

    void verifyUserEmailViewModelDidUpdateAllowsVerify(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidUpdateAllowsResend(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelWillVerify(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidVerify(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidFailVerifyWithError(OVAVerifyUserEmailViewModel& viewModel,
                                                        const std::optional<fnd::Error>& error) override;
    void verifyUserEmailViewModelWillResend(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidResend(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidFailResendWithError(OVAVerifyUserEmailViewModel& viewModel,
                                                        const std::optional<fnd::Error>& error) override;

    // Weak because the view tree owns the views. Lock before each use and skip what is gone.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::TextField> codeTextField;
    std::weak_ptr<ui::Button> resendCodeButton;
    std::weak_ptr<OVTimerLabel> resendTimerLabel;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

    // Has to run before the screen is looked up by layout or registry name.
    static void registerLayout();

protected:
    void relabel() override;

private:
    // Does nothing until the view is loaded and a model is set.
    void configureView();
    void configureResendUI();
    void configureNextButton();

    std::shared_ptr<OVAVerifyUserEmailViewModel> viewModel_;
    // Created in viewDidLoad, so it is null before the view loads.
    std::shared_ptr<OVAVerifyUserEmailStringsDataSource> strings_;
};

}  // namespace orv
