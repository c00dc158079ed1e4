/*
 * Declares the screen for the first reset step, which acts as text field delegate and as the view
 * delegate of its model. The screen owns the model and the model refers back weakly, so neither
 * keeps the other alive in a cycle.
 */
#pragma once

// The reset request step: the explanation, the address, back and continue. Built by its layout
// in "OVAAuthentication"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/password/OVARequestResetPasswordStringsDataSource.h"
#include "app/features/account/password/OVARequestResetPasswordViewModel.h"
#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVARequestResetPasswordViewController : public OVAAuthenticationScreen,
                                              public ui::TextFieldDelegate,
                                              public OVARequestResetPasswordViewModelViewDelegate {
public:
    // Names both the layout and, after the resource prefix, the registry entry, so changing it
    // changes how the screen is looked up.
    static constexpr const char* kClassName = "OVARequestResetPasswordViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVARequestResetPasswordViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVARequestResetPasswordViewModel> viewModel);
    const std::shared_ptr<OVARequestResetPasswordStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void emailEditingChanged();
    // Return only leaves the field: it never asks for a code.
    bool textFieldShouldReturn(ui::TextField& field) override;

    // The model calls these in order: will-request, then did-request once an answer arrives, then
    // the failure if there were no delivery details.
    void requestResetPasswordViewModelWillRequest(OVARequestResetPasswordViewModel& viewModel) override;
    void requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& viewModel) override;
    void requestResetPasswordViewModelDidFailRequestWithError(OVARequestResetPasswordViewModel& viewModel,
                                                              const std::optional<fnd::Error>& error) override;

    // Filled in by the layout and owned by the view tree, so each is locked before use and skipped
    // if it is gone.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

    static void registerLayout();

protected:
    // Sets the texts again from the strings source, leaving the typed address alone.
    void relabel() override;

private:
    void configureView();
    void updateNextButtonEnabledState();

    std::shared_ptr<OVARequestResetPasswordViewModel> viewModel_;
    // Null until viewDidLoad, so stringsDataSource() gives null before then.
    std::shared_ptr<OVARequestResetPasswordStringsDataSource> strings_;
};

}  // namespace orv
