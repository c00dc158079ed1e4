/*
 * Connects the reset step's controls with its view model in both directions. An edit is stored in
 * the model, and the next button is then enabled or disabled by the model's allowsConfirm; the
 * model reports strength, start, answer and failure through the view delegate methods at the end,
 * which do their work by onMain. The views belong to the view tree and are held here weakly, so
 * each use locks its pointer and skips a view that is gone.
 */
#include "app/features/account/password/OVAResetPasswordViewController.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

// Registers the builder of the view tree under the class name, and a factory for the controller
// under the layout resource, a slash and the class name. Both have to be in place before the
// screen is made by way of them.
void OVAResetPasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVAResetPasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds a view to the root and returns it with its own type, so that it can be stored in a
        // typed outlet below. The id gets the screen's prefix, so "code" becomes
        // "resetConfirm.code"; a null id leaves the view without an identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("resetConfirm.") + id);
            root->addSubview(view);
            return view;
        };
        auto back = add(context.make<ui::Button>(), "back");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto info = add(context.make<ui::Label>(), nullptr);
        auto code = add(context.make<ui::TextField>(), "code");
        auto password = add(context.make<ui::TextField>(), "password");
        auto strength = add(context.make<ui::Label>(), "strength");
        auto hint = add(context.make<ui::Label>(), nullptr);
        auto checkEmail = add(context.make<ui::Button>(), "checkEmail");
        auto next = add(context.make<ui::Button>(), "next");
        // Without an owner of this class the tree is still built, and only the outlets are left
        // out.
        if (owner) {
            owner->backButton = back;
            owner->titleLabel = title;
            owner->infoLabel = info;
            owner->codeTextField = code;
            owner->passwordTextField = password;
            owner->passwordSecurityLevelLabel = strength;
            owner->passwordHintLabel = hint;
            owner->checkEmailButton = checkEmail;
            owner->nextButton = next;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVAResetPasswordViewController>(); });
}

// May be called before or after the view is loaded: configureView does nothing until view and
// model both exist, and viewDidLoad calls it again.
void OVAResetPasswordViewController::setViewModel(std::shared_ptr<OVAResetPasswordViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVAResetPasswordViewController::viewDidLoad() {
    // Has to come before the base call below, because relabel gives up without strings and the
    // screen would stay without its texts.
    strings_ = std::make_shared<OVAResetPasswordStringsDataSource>();
    const auto me = std::static_pointer_cast<OVAResetPasswordViewController>(self<fnd::Object>());
    if (auto v = titleLabel.lock()) OVAViewStyles::applyTitleStyleTo(*v);
    if (auto v = infoLabel.lock()) {
        OVAViewStyles::applyBodyTextStyleTo(*v);
        v->setNumberOfLines(0);
    }
    // The list holds locked pointers, so both fields stay alive through the loop; one that is gone
    // is null and skipped.
    for (const auto& field : {codeTextField.lock(), passwordTextField.lock()}) {
        if (!field) continue;
        OVAViewStyles::applyTextInputStyleTo(*field);
        // As the delegate of both fields, the screen has to tell them apart by address in the text
        // field methods below.
        field->setDelegate(me);
    }
    for (const auto& label : {passwordSecurityLevelLabel.lock(), passwordHintLabel.lock()}) {
        if (label) OVAViewStyles::applyHintTextStyleTo(*label);
    }
    if (auto v = passwordHintLabel.lock()) v->setNumberOfLines(0);
    if (auto v = checkEmailButton.lock()) OVAViewStyles::applyTextButtonStyleTo(*v);
    if (auto v = backButton.lock()) OVAViewStyles::applyBackButtonStyleTo(*v);
    if (auto v = nextButton.lock()) OVAViewStyles::applyNextButtonStyleTo(*v);
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    bind(nextButton, [this] {
        // Ends editing first, so the keyboard is away before the activity or an error is shown.
        view()->endEditing(true);
        if (viewModel_) viewModel_->confirmResetPassword();
    });
    // Both return to the request step without a call.
    bind(backButton, [this] { if (viewModel_) viewModel_->cancel(); });
    bind(checkEmailButton, [this] { if (viewModel_) viewModel_->cancel(); });
    if (auto field = codeTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { codeEditingChanged(); });
    }
    if (auto field = passwordTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { passwordEditingChanged(); });
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    // Comes last, so that a model set before the view was loaded is shown in fields that are
    // already styled and labelled.
    configureView();
}

void OVAResetPasswordViewController::relabel() {
    // A call before viewDidLoad has made the strings changes nothing.
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->stepTitle());
    if (auto v = nextButton.lock()) v->setTitle(strings_->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = backButton.lock()) v->setTitle(strings_->backButtonTitle(), ui::ControlStates::Normal);
    if (auto v = infoLabel.lock()) v->setText(strings_->infoText());
    if (auto v = codeTextField.lock()) v->setPlaceholder(strings_->codeTextFieldPlaceholder());
    if (auto v = passwordTextField.lock()) v->setPlaceholder(strings_->passwordTextFieldPlaceholder());
    if (auto v = passwordHintLabel.lock()) v->setText(strings_->passwordHintText());
    if (auto v = checkEmailButton.lock()) {
        // The attributes of the two parts are taken from the button, which viewDidLoad styles
        // before the base call leads here.
        const auto [regular, action] = twoPartAttributes(*v);
        v->setAttributedTitle(strings_->checkEmailButtonAttributedTitle(regular, action), ui::ControlStates::Normal);
    }
}

// Brings the controls in line with the model. The code is shown through the formatter because the
// model keeps it without separators.
void OVAResetPasswordViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = codeTextField.lock(); v && viewModel_->codeFormatter()) {
        v->setText(viewModel_->codeFormatter()->formattedCodeFromString(viewModel_->code()));
    }
    updateNextButtonEnabledState();
    updatePasswordSecurityLevelLabel();
}

// Without a model the button is disabled. Has to be called after each change to the code or the
// password, since the model does not report a change of allowsConfirm.
void OVAResetPasswordViewController::updateNextButtonEnabledState() {
    if (auto button = nextButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsConfirm());
}

// Shows the strength the model works out for its password. Whether the password counts as empty is
// judged by the field, and a missing field counts as empty.
void OVAResetPasswordViewController::updatePasswordSecurityLevelLabel() {
    auto label = passwordSecurityLevelLabel.lock();
    auto field = passwordTextField.lock();
    if (!label || !viewModel_ || !strings_) return;
    const int64_t level = viewModel_->passwordSecurity();
    showPasswordSecurity(*label, !field || field->text().empty(), level, strings_->passwordSecurityLevelText(level));
}

// The reverse of configureView: the formatter turns the shown text back into the bare code before
// it is stored. With the grouping of the placeholder, "123-456" in the field would be stored as
// "123456". Without a formatter the edit is not stored.
void OVAResetPasswordViewController::codeEditingChanged() {
    if (!viewModel_ || !viewModel_->codeFormatter()) return;
    if (auto field = codeTextField.lock()) viewModel_->setCode(viewModel_->codeFormatter()->codeFromString(field->text()));
    updateNextButtonEnabledState();
}

// The strength label needs no call here, because setPassword tells the view delegate, which
// updates it. The button does need one.
void OVAResetPasswordViewController::passwordEditingChanged() {
    if (!viewModel_) return;
    if (auto field = passwordTextField.lock()) viewModel_->setPassword(field->text());
    updateNextButtonEnabledState();
}

// Handled fields return false, so the field does nothing of its own for the key; a field that is
// neither of the two gets true.
bool OVAResetPasswordViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == codeTextField.lock().get()) {
        if (auto password = passwordTextField.lock()) password->becomeFirstResponder();
        return false;
    }
    if (&field == passwordTextField.lock().get()) {
        field.resignFirstResponder();
        return false;
    }
    return true;
}

bool OVAResetPasswordViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                            const fnd::Range& range,
                                                                            const std::string& replacement) {
    // Edits of the password, and of the code when there is no formatter, are let through
    // unchanged.
    if (&field != codeTextField.lock().get() || !viewModel_ || !viewModel_->codeFormatter()) return true;
    OVAEditableTextField editable(field);
    // The formatter works on the field through the wrapper, and its answer decides whether the
    // field still applies the edit itself.
    return viewModel_->codeFormatter()->textField(editable, range, replacement);
}

// Puts the cursor where input is still needed: in the code field while the code is empty,
// otherwise in an empty password field. With both filled in, no field is focused and the keyboard
// is not called up.
void OVAResetPasswordViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    if (!viewModel_) return;
    if (viewModel_->code().empty()) {
        if (auto field = codeTextField.lock()) field->becomeFirstResponder();
    } else if (viewModel_->password().empty()) {
        if (auto field = passwordTextField.lock()) field->becomeFirstResponder();
    }
}

void OVAResetPasswordViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    // The entries are listed in their order down the column; back and next are passed separately
    // from them.
    layoutStepColumn(backButton.lock(),
                     {{titleLabel.lock(), 32, 16},
                      {infoLabel.lock(), 72, 16},
                      {codeTextField.lock(), 44, 12},
                      {passwordTextField.lock(), 44, 8},
                      {passwordSecurityLevelLabel.lock(), 20, 8},
                      {passwordHintLabel.lock(), 40, 12},
                      {checkEmailButton.lock(), 32, 24}},
                     nextButton.lock());
}

// Starts the activity that resetPasswordViewModelDidConfirm stops. The model sends this before it
// calls the service, so the two stay paired.
void OVAResetPasswordViewController::resetPasswordViewModelWillConfirm(OVAResetPasswordViewModel&) {
    onMain([this] { startActivity(); });
}

// Arrives for a failed answer as well as a good one, so the activity ends in both cases.
void OVAResetPasswordViewController::resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVAResetPasswordViewController::resetPasswordViewModelDidFailConfirmWithError(
    OVAResetPasswordViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by copy, because the reference may no longer be valid when the block
    // runs. It can be empty, as the service may fail without one.
    onMain([this, error] { presentError(error); });
}

// Sent by the model from within setPassword, so each edit of the password leads here.
void OVAResetPasswordViewController::resetPasswordViewModelDidUpdatePasswordSecurity(OVAResetPasswordViewModel&) {
    onMain([this] { updatePasswordSecurityLevelLabel(); });
}

}  // namespace orv
