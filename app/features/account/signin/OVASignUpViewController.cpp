/*
 * Builds the sign-up form, carries what is typed into the view model and shows the model's
 * answers. An edit goes from the field through its editing handler into the model, after which the
 * next button is enabled or disabled from allowsSignUp. The model's callbacks pass through onMain
 * before they touch a view. The model and the view may arrive in either order: setViewModel and
 * viewDidLoad both end in configureView, which does nothing until both are there.
 */
#include "app/features/account/signin/OVASignUpViewController.h"

#include "app/core/foundation/text/LowercasedTextInputUtility.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

void OVASignUpViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVASignUpViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds the views in call order. A null id leaves the view without an accessibility
        // identifier, while "name" becomes "signUp.name".
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("signUp.") + id);
            root->addSubview(view);
            return view;
        };
        auto back = add(context.make<ui::Button>(), "back");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto name = add(context.make<ui::TextField>(), "name");
        auto email = add(context.make<ui::TextField>(), "email");
        auto password = add(context.make<ui::TextField>(), "password");
        auto strength = add(context.make<ui::Label>(), "strength");
        auto hint = add(context.make<ui::Label>(), nullptr);
        auto next = add(context.make<ui::Button>(), "next");
        password->setSecureTextEntry(true);
        // Without an owner of this class the views are still built and returned, but no outlet
        // points to them.
        if (owner) {
            owner->backButton = back;
            owner->titleLabel = title;
            owner->userNameTextField = name;
            owner->emailTextField = email;
            owner->passwordTextField = password;
            owner->passwordSecurityLevelLabel = strength;
            owner->passwordHintLabel = hint;
            owner->nextButton = next;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key joins the layout resource and the class name with a slash, so a lookup by name must
    // use the same form.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVASignUpViewController>(); });
}

void OVASignUpViewController::setViewModel(std::shared_ptr<OVASignUpViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVASignUpViewController::viewDidLoad() {
    // Must come before the base's viewDidLoad: that call relabels the screen, and relabel returns
    // at once while there are no strings.
    strings_ = std::make_shared<OVASignUpStepStringsDataSource>();
    const auto me = std::static_pointer_cast<OVASignUpViewController>(self<fnd::Object>());
    if (auto v = titleLabel.lock()) OVAViewStyles::applyTitleStyleTo(*v);
    // An outlet that is not connected locks to null and is skipped, so a layout lacking one of the
    // fields still loads.
    for (const auto& field : {userNameTextField.lock(), emailTextField.lock(), passwordTextField.lock()}) {
        if (!field) continue;
        OVAViewStyles::applyTextInputStyleTo(*field);
        field->setDelegate(me);
    }
    for (const auto& label : {passwordSecurityLevelLabel.lock(), passwordHintLabel.lock()}) {
        if (label) OVAViewStyles::applyHintTextStyleTo(*label);
    }
    // Zero lifts the limit on the number of lines, so a long hint can wrap.
    if (auto v = passwordHintLabel.lock()) v->setNumberOfLines(0);
    if (auto v = backButton.lock()) OVAViewStyles::applyBackButtonStyleTo(*v);
    if (auto v = nextButton.lock()) OVAViewStyles::applyNextButtonStyleTo(*v);
    // The actions capture the bare controller pointer, so the connections that hold them must not
    // outlive the controller.
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    bind(nextButton, [this] { signUp(); });
    bind(backButton, [this] { cancel(); });
    auto edits = [this](const std::weak_ptr<ui::TextField>& weak, std::function<void()> action) {
        if (auto field = weak.lock()) connections().onAction(*field, ui::ControlEvent::EditingChanged, std::move(action));
    };
    edits(userNameTextField, [this] { userNameEditingChanged(); });
    edits(emailTextField, [this] { emailEditingChanged(); });
    edits(passwordTextField, [this] { passwordEditingChanged(); });
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    // Needed for a model set before the view loaded: setViewModel has stored it by then, but its
    // own configureView call returned early.
    configureView();
}

// Sets only titles, placeholders and the hint, so a language change leaves what the user has typed
// alone.
void OVASignUpViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->stepTitle());
    if (auto v = backButton.lock()) v->setTitle(strings_->backButtonTitle(), ui::ControlStates::Normal);
    if (auto v = nextButton.lock()) v->setTitle(strings_->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = userNameTextField.lock()) v->setPlaceholder(strings_->userNameTextFieldPlaceholder());
    if (auto v = emailTextField.lock()) v->setPlaceholder(strings_->emailTextFieldPlaceholder());
    if (auto v = passwordTextField.lock()) v->setPlaceholder(strings_->passwordTextFieldPlaceholder());
    if (auto v = passwordHintLabel.lock()) v->setText(strings_->passwordHintText());
}

// Copies the model into the fields, so data entered earlier shows again. The button and the
// strength label are refreshed here as well because this path does not go through the editing
// handlers.
void OVASignUpViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = userNameTextField.lock()) v->setText(viewModel_->name());
    if (auto v = emailTextField.lock()) v->setText(viewModel_->email());
    if (auto v = passwordTextField.lock()) v->setText(viewModel_->password());
    updateNextButton();
    // Comes after the fields are filled, since the label's emptiness test reads the password field
    // and not the model.
    updatePasswordSecurityLevelLabel();
}

void OVASignUpViewController::updateNextButton() {
    // Without a model the button is disabled.
    if (auto button = nextButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsSignUp());
}

// Emptiness is taken from the field and the level from the model. A missing field counts as empty.
// With "abc" typed and level 0, the label is given false, 0 and the name of level 0.
void OVASignUpViewController::updatePasswordSecurityLevelLabel() {
    auto label = passwordSecurityLevelLabel.lock();
    auto field = passwordTextField.lock();
    if (!label || !viewModel_ || !strings_) return;
    const int64_t level = viewModel_->passwordSecurity();
    showPasswordSecurity(*label, !field || field->text().empty(), level, strings_->passwordSecurityLevelText(level));
}

void OVASignUpViewController::userNameEditingChanged() {
    if (!viewModel_) return;
    if (auto field = userNameTextField.lock()) viewModel_->setName(field->text());
    updateNextButton();
}

void OVASignUpViewController::emailEditingChanged() {
    if (!viewModel_) return;
    if (auto field = emailTextField.lock()) viewModel_->setEmail(field->text());
    updateNextButton();
}

void OVASignUpViewController::passwordEditingChanged() {
    if (!viewModel_) return;
    // The model's strength call redraws the label, on a later turn of the main queue.
    if (auto field = passwordTextField.lock()) viewModel_->setPassword(field->text());
    // Follows setPassword because allowsSignUp judges the stored password, so the other order
    // would leave the button one keystroke behind.
    updateNextButton();
}

// Focuses the first empty field in form order each time the screen appears. With a name filled in
// and no address, the e-mail field gets it; with all three filled, none does.
void OVASignUpViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    for (const auto& field : {userNameTextField.lock(), emailTextField.lock(), passwordTextField.lock()}) {
        if (field && field->text().empty()) {
            field->becomeFirstResponder();
            return;
        }
    }
}

// Shared by the next button and the password field's return key. The key does not look at whether
// the button is enabled, so the model's own allowsSignUp check is what stops an incomplete form.
void OVASignUpViewController::signUp() {
    view()->endEditing(true);
    if (viewModel_) viewModel_->signUp();
}

void OVASignUpViewController::cancel() {
    if (viewModel_) viewModel_->cancel();
}

// Return moves from name to e-mail to password and then submits. Fields are told apart by address;
// an outlet that is gone gives null, which never equals the address of a real field. False means
// the key was handled here, true leaves an unknown field to its default.
bool OVASignUpViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == userNameTextField.lock().get()) {
        if (auto next = emailTextField.lock()) next->becomeFirstResponder();
        return false;
    }
    if (&field == emailTextField.lock().get()) {
        if (auto next = passwordTextField.lock()) next->becomeFirstResponder();
        return false;
    }
    if (&field == passwordTextField.lock().get()) {
        signUp();
        return false;
    }
    return true;
}

bool OVASignUpViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                                     const std::string& replacement) {
    // The name and the password keep their letter case, so their changes are accepted as typed.
    if (&field != emailTextField.lock().get()) return true;
    // The adapter wraps the field for this call only, and the utility's answer decides whether the
    // field applies the change itself.
    OVAEditableTextField editable(field);
    return LowercasedTextInputUtility::textField(editable, range, replacement);
}

void OVASignUpViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    // The fields stand in the same order as in viewDidAppear and textFieldShouldReturn; a
    // reordered form needs all three changed together.
    layoutStepColumn(backButton.lock(),
                     {{titleLabel.lock(), 32, 24},
                      {userNameTextField.lock(), 44, 12},
                      {emailTextField.lock(), 44, 12},
                      {passwordTextField.lock(), 44, 8},
                      {passwordSecurityLevelLabel.lock(), 20, 8},
                      {passwordHintLabel.lock(), 40, 24}},
                     nextButton.lock());
}

// A successful run starts and stops the activity twice, once for the sign-up and once for the
// sign-in that follows. The model sends the matching did-call before a failure call, so the stop
// is handed to onMain ahead of the error.
void OVASignUpViewController::signUpViewModelWillSignUp(OVASignUpViewModel&) {
    onMain([this] { startActivity(); });
}

void OVASignUpViewController::signUpViewModelDidSignUp(OVASignUpViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASignUpViewController::signUpViewModelDidFailSignUpWithError(OVASignUpViewModel&,
                                                                   const std::optional<fnd::Error>& error) {
    // The error is captured by value because the reference may no longer be valid when the block
    // runs.
    onMain([this, error] { presentError(error); });
}

void OVASignUpViewController::signUpViewModelWillSignIn(OVASignUpViewModel&) {
    onMain([this] { startActivity(); });
}

void OVASignUpViewController::signUpViewModelDidSignIn(OVASignUpViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASignUpViewController::signUpViewModelDidFailSignInWithError(OVASignUpViewModel&,
                                                                   const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}

void OVASignUpViewController::signUpViewModelDidUpdatePasswordSecurity(OVASignUpViewModel&) {
    // The level is read when the block runs, so after several quick edits the label shows the
    // strength of the latest password.
    onMain([this] { updatePasswordSecurityLevelLabel(); });
}

}  // namespace orv
