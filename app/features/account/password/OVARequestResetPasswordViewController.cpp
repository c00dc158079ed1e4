/*
 * Shows the request step and passes its input to the view model. Typing updates the model's
 * address, which in turn decides whether the continue button is enabled; tapping that button asks
 * the model for a code. The model answers through the view delegate methods, which move to the
 * main thread before touching the activity indicator or showing an error. The model and the view
 * can arrive in either order, so both paths end in configureView.
 */
#include "app/features/account/password/OVARequestResetPasswordViewController.h"

#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

void OVARequestResetPasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVARequestResetPasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds a view to the root and tags it for tests, so "email" is found as
        // "resetRequest.email". Labels pass null and stay untagged.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("resetRequest.") + id);
            root->addSubview(view);
            return view;
        };
        auto back = add(context.make<ui::Button>(), "back");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto info = add(context.make<ui::Label>(), nullptr);
        auto email = add(context.make<ui::TextField>(), "email");
        auto next = add(context.make<ui::Button>(), "next");
        // The layout can be built without an owner of this class, in which case the views are made
        // but no outlets are filled.
        if (owner) {
            owner->backButton = back;
            owner->titleLabel = title;
            owner->infoLabel = info;
            owner->emailTextField = email;
            owner->nextButton = next;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key joins the layout resource and the class name, and callers must use the same form to
    // instantiate the screen.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVARequestResetPasswordViewController>(); });
}

// May be called before the view is loaded; configureView then does nothing, and viewDidLoad calls
// it again.
void OVARequestResetPasswordViewController::setViewModel(std::shared_ptr<OVARequestResetPasswordViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVARequestResetPasswordViewController::viewDidLoad() {
    // Must exist before the base's viewDidLoad runs, because relabel leaves the texts unset
    // without it.
    strings_ = std::make_shared<OVARequestResetPasswordStringsDataSource>();
    if (auto v = titleLabel.lock()) OVAViewStyles::applyTitleStyleTo(*v);
    if (auto v = infoLabel.lock()) {
        OVAViewStyles::applyBodyTextStyleTo(*v);
        // Zero lifts the line limit, so the explanation can wrap over as many lines as it needs.
        v->setNumberOfLines(0);
    }
    if (auto v = emailTextField.lock()) {
        OVAViewStyles::applyTextInputStyleTo(*v);
        v->setDelegate(std::static_pointer_cast<OVARequestResetPasswordViewController>(self<fnd::Object>()));
        connections().onAction(*v, ui::ControlEvent::EditingChanged, [this] { emailEditingChanged(); });
    }
    if (auto v = backButton.lock()) {
        OVAViewStyles::applyBackButtonStyleTo(*v);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { if (viewModel_) viewModel_->cancel(); });
    }
    if (auto v = nextButton.lock()) {
        OVAViewStyles::applyNextButtonStyleTo(*v);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] {
            // Ends editing first, so the keyboard is gone before the request starts and its
            // indicator appears.
            view()->endEditing(true);
            if (viewModel_) viewModel_->requestResetPassword();
        });
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    configureView();
}

void OVARequestResetPasswordViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->stepTitle());
    if (auto v = nextButton.lock()) v->setTitle(strings_->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = backButton.lock()) v->setTitle(strings_->backButtonTitle(), ui::ControlStates::Normal);
    if (auto v = infoLabel.lock()) v->setText(strings_->infoText());
    if (auto v = emailTextField.lock()) v->setPlaceholder(strings_->emailTextFieldPlaceholder());
}

// Copies the model's address into the field and refreshes the button. It needs both the loaded
// view and a model, and returns quietly until it has them.
void OVARequestResetPasswordViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = emailTextField.lock()) v->setText(viewModel_->email());
    updateNextButtonEnabledState();
}

void OVARequestResetPasswordViewController::updateNextButtonEnabledState() {
    // With no model the button is disabled.
    if (auto button = nextButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsRequest());
}

void OVARequestResetPasswordViewController::emailEditingChanged() {
    if (!viewModel_) return;
    // The model has to take the new text before the button state is worked out from it.
    if (auto field = emailTextField.lock()) viewModel_->setEmail(field->text());
    updateNextButtonEnabledState();
}

bool OVARequestResetPasswordViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    // False because the press is fully handled here.
    return false;
}

void OVARequestResetPasswordViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    // Raises the keyboard only for an empty address, so a prefilled one stays readable with the
    // continue button at hand.
    if (viewModel_ && viewModel_->email().empty()) {
        if (auto field = emailTextField.lock()) field->becomeFirstResponder();
    }
}

// Runs on each layout pass and gives the step's views to the shared column layout in order from
// title to field, with the back and continue buttons passed separately.
void OVARequestResetPasswordViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    layoutStepColumn(backButton.lock(),
                     {{titleLabel.lock(), 32, 16},
                      {infoLabel.lock(), 72, 24},
                      {emailTextField.lock(), 44, 32}},
                     nextButton.lock());
}

void OVARequestResetPasswordViewController::requestResetPasswordViewModelWillRequest(OVARequestResetPasswordViewModel&) {
    onMain([this] { startActivity(); });
}

// Called for a failed answer as well as a good one, so the indicator stops either way.
void OVARequestResetPasswordViewController::requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVARequestResetPasswordViewController::requestResetPasswordViewModelDidFailRequestWithError(
    OVARequestResetPasswordViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by value because the reference may be gone when the main thread runs
    // this. It can be empty, and the alert then shows only its title.
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
