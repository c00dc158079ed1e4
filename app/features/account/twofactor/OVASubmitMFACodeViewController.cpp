/*
 * Registers the two-factor code step for lookup by name and turns its model's submit events into
 * activity and error display on the main queue.
 */
#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"

#include "app/kit/uikit/controllers/ControllerRegistry.h"

namespace orv {

void OVASubmitMFACodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        return buildLayout(context, context.ownerAs<OVASubmitMFACodeViewController>().get(), "submitMFACode", "recovery");
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName, [] { return ui::create<OVASubmitMFACodeViewController>(); });
}

void OVASubmitMFACodeViewController::setViewModel(std::shared_ptr<OVASubmitMFACodeViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    // Has no effect until the view is loaded; viewDidLoad then configures the screen with the
    // stored model.
    configureView();
}

void OVASubmitMFACodeViewController::viewDidLoad() {
    // Must come before the base call, which sets the texts: with strings_ still null they would
    // all be empty.
    strings_ = std::make_shared<OVASubmitMFACodeStringsDataSource>();
    OVACodeStepScreen::viewDidLoad();
}

void OVASubmitMFACodeViewController::submitMFACodeViewModelWillSubmitCode(OVASubmitMFACodeViewModel&) {
    onMain([this] { startActivity(); });
}

void OVASubmitMFACodeViewController::submitMFACodeViewModelDidSubmitCode(OVASubmitMFACodeViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASubmitMFACodeViewController::submitMFACodeViewModelDidFailSubmitCodeWithError(OVASubmitMFACodeViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by value because the caller's reference may be gone when the main
    // queue runs this.
    onMain([this, error] { presentError(error); });
}


}  // namespace orv
