/*
 * Connects the recovery-key model to the shared code step screen. The model's two requests,
 * sending the key and retrying the sign-in, each start and stop the same activity display, and
 * their failures use the same error presentation. The reports go through onMain, as part of them
 * come from inside the service's answers.
 */
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"

#include "app/kit/uikit/controllers/ControllerRegistry.h"

namespace orv {

void OVASubmitRecoveryCodeViewController::registerLayout() {
    // The last two arguments make up the control identifiers, such as submitRecoveryCode.mfaCode
    // for the link to the other step.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        return buildLayout(context, context.ownerAs<OVASubmitRecoveryCodeViewController>().get(), "submitRecoveryCode", "mfaCode");
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName, [] { return ui::create<OVASubmitRecoveryCodeViewController>(); });
}

void OVASubmitRecoveryCodeViewController::setViewModel(std::shared_ptr<OVASubmitRecoveryCodeViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVASubmitRecoveryCodeViewController::viewDidLoad() {
    // Set before the base loads, because the title overrides return empty text while strings_ is
    // null.
    strings_ = std::make_shared<OVASubmitRecoveryCodeStringsDataSource>();
    OVACodeStepScreen::viewDidLoad();
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelWillSubmitCode(OVASubmitRecoveryCodeViewModel&) {
    onMain([this] { startActivity(); });
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelDidSubmitCode(OVASubmitRecoveryCodeViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelDidFailSubmitCodeWithError(OVASubmitRecoveryCodeViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by value, so the closure does not depend on the caller's reference.
    onMain([this, error] { presentError(error); });
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelWillSignIn(OVASubmitRecoveryCodeViewModel&) {
    onMain([this] { startActivity(); });
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelDidSignIn(OVASubmitRecoveryCodeViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASubmitRecoveryCodeViewController::submitRecoveryCodeViewModelDidFailSignInWithError(OVASubmitRecoveryCodeViewModel&, const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}


}  // namespace orv
