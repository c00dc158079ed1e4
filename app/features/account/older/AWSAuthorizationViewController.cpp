/*
 * Shows the sign-in form and passes what was typed to its delegate, without talking to the account
 * session itself. The layout builds the controls and fills the outlets, viewDidLoad styles and
 * wires them, and the first appearance fills in the e-mail and opens the keyboard. Each text
 * change runs updateAuthButton, which alone decides whether a submit is possible. The outlets are
 * weak, so each use locks them first and copes with a missing control. isFirstRun_ limits the
 * prefill to the first appearance, so later ones keep the user's input.
 */
#include "app/features/account/older/AWSAuthorizationViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/account/older/AWSFormStyle.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace orv {

// Builds the controls without frames; viewDidLayoutSubviews places them later. Without an owner of
// this class the views are still made, but no outlet is set.
void AWSAuthorizationViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSAuthorizationViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 600));
        auto add = [&](auto view, const char* id) {
            // The separators pass null and get no identifier.
            if (id)
                view->setAccessibilityIdentifier(std::string("signInForm.") + id);
            root->addSubview(view);
            return view;
        };
        auto email = add(context.make<ui::TextField>(), "email");
        auto separator1 = add(context.make<ui::View>(), nullptr);
        auto password = add(context.make<PasswordTextField>(), "password");
        auto separator2 = add(context.make<ui::View>(), nullptr);
        auto forgot = add(context.make<ui::Button>(), "forgot");
        auto submit = add(context.make<OVBorderedButton>(), "submit");
        auto registration = add(context.make<ui::Button>(), "register");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        if (owner) {
            owner->loginTextField = email;
            owner->separatorView1 = separator1;
            owner->passwordTextField = password;
            owner->separatorView2 = separator2;
            owner->restorePasswordButton = forgot;
            owner->authButton = submit;
            owner->registrationButton = registration;
            owner->termsPolicyLabel = terms;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSAuthorizationViewController>(); });
}

double AWSAuthorizationViewController::fieldFontSize(const ui::TraitCollection& traits) {
    return AWSFormStyle::isRegularPad(traits) ? 17 : 15;
}

double AWSAuthorizationViewController::authTitleFontSize(const ui::TraitCollection& traits) {
    return AWSFormStyle::isRegularPad(traits) ? 22 : 17;
}

// May be called before the layout is loaded. The button is then missing and only the flag is kept,
// which viewDidLoad applies to the button.
void AWSAuthorizationViewController::setReLogin(bool reLogin) {
    reLogin_ = reLogin;
    if (auto v = registrationButton.lock())
        v->setHidden(reLogin_);
}

void AWSAuthorizationViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    // The observer names no field, so it doesn't matter which one changed: the handler reads both
    // fields anew.
    connections().observe(ui::kTextFieldTextDidChangeNotification,
                          [this](const fnd::Notification&) { textFieldDidChange(); });
    // The form is the delegate of both fields, and textFieldShouldReturn tells them apart by
    // address.
    const auto me = std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>());
    for (const auto& separator : {separatorView1.lock(), separatorView2.lock()}) {
        if (separator)
            separator->setBackgroundColor(cg::Color::white(1.0 / 3));
    }
    if (auto field = loginTextField.lock()) {
        AWSFormStyle::styleField(*field, localizedText("EmailButtonClick"),
                                 AWSFormStyle::kReturnKeyNext, "icon-email", color());
        field->setKeyboardType(AWSFormStyle::kKeyboardEmail);
        field->setDelegate(me);
    }
    if (auto field = passwordTextField.lock()) {
        AWSFormStyle::styleField(*field, localizedText("PasswordCellTitle"),
                                 AWSFormStyle::kReturnKeyDone, "icon-password", color());
        field->setEyesColor(cg::Color::black().colorWithAlphaComponent(0.3));
        field->setSecureTextEntry(true);
        field->setClearsOnBeginEditing(false);
        field->setDelegate(me);
    }
    if (auto button = restorePasswordButton.lock()) {
        button->setTintColor(color());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { restorePasswordButtonAction(); });
    }
    if (auto button = authButton.lock()) {
        OVBorderedButton::applySubmitButtonStyle(button);
        button->setTitle(localizedText("SignInButtonTitle"), ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { authButtonAction(); });
    }
    if (auto button = registrationButton.lock()) {
        button->setTintColor(color());
        // Repeats what setReLogin does, for a flag that was set before the button existed.
        button->setHidden(reLogin_);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { registrationButtonAction(); });
    }
    // Set before the first appearance; viewWillAppear and viewDidAppear both test it, and the
    // latter clears it.
    isFirstRun_ = true;
    updateAuthButton();
    // More than fonts: the two link buttons get their titles only in this call.
    setupFontsForTraitCollection(traitCollection());
}

// Runs once at load and again after each trait change, so it must be safe to repeat: it replaces
// fonts and titles and adds nothing. The link titles are rebuilt whole because their look is part
// of the attributed text.
void AWSAuthorizationViewController::setupFontsForTraitCollection(
    const ui::TraitCollection& traits) {
    AWSTermsAndPolicyBaseViewController::setupFontsForTraitCollection(traits);
    const fnd::Font fieldFont = fnd::Font::systemFontOfSize(fieldFontSize(traits));
    if (auto v = loginTextField.lock())
        v->setFont(fieldFont);
    if (auto v = passwordTextField.lock())
        v->setFont(fieldFont);
    if (auto button = restorePasswordButton.lock()) {
        button->setAttributedTitle(
            AWSFormStyle::linkTitle(localizedText("AWSAuthorizationForgotButtonTitle1"),
                                    localizedText("ResetButtonTitle"), titleTextAttributes(),
                                    titleActionAttributes()),
            ui::ControlStates::Normal);
    }
    if (auto button = registrationButton.lock()) {
        button->setAttributedTitle(
            AWSFormStyle::linkTitle(localizedText("AWSAuthorizationRegButtonTitle1"),
                                    localizedText("AWSAuthorizationRegButtonTitle2"),
                                    titleTextAttributes(), titleActionAttributes()),
            ui::ControlStates::Normal);
    }
    if (auto button = authButton.lock()) {
        // A regular-size pad gets 22 points in regular weight, everything else 17 points in
        // medium.
        const bool regular = AWSFormStyle::isRegularPad(traits);
        button->titleLabel()->setFont(
            fnd::Font(fnd::Font::kSystemFamilyName, authTitleFontSize(traits),
                      regular ? fnd::Font::kWeightRegular : fnd::Font::kWeightMedium));
    }
    AWSFormStyle::refreshTitles({restorePasswordButton.lock(), registrationButton.lock(),
                                 authButton.lock(), termsButton.lock(), policyButton.lock()},
                                titleTextAttributes());
}

void AWSAuthorizationViewController::traitCollectionDidChange(
    const std::optional<ui::TraitCollection>& previous) {
    AWSTermsAndPolicyBaseViewController::traitCollectionDidChange(previous);
    // Put off to a later turn of the main queue. The block reads traitCollection() when it runs,
    // so it uses the traits in force then, not those at the time of this call.
    fnd::DispatchQueue::main().async(
        connections().guarded([this] { setupFontsForTraitCollection(traitCollection()); }));
}

void AWSAuthorizationViewController::viewWillAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewWillAppear(animated);
    // Later appearances, such as a return from another page of the sheet, leave both fields as
    // they are.
    if (!isFirstRun_)
        return;
    if (auto field = loginTextField.lock())
        field->setText(login_);
    if (auto field = passwordTextField.lock())
        field->setText("");
    // The fields were just set in code, not typed into, so the button is brought into line here.
    // With an e-mail filled in and the password empty, it ends up disabled.
    updateAuthButton();
}

void AWSAuthorizationViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    if (!isFirstRun_)
        return;
    // Cleared here and not in viewWillAppear, because both methods have to see the first run. From
    // now on the prefill and the automatic focus are over.
    isFirstRun_ = false;
    // The e-mail field gets the focus 0.1 s after the form has appeared, not during the appearance
    // itself.
    fnd::DispatchQueue::main().asyncAfter(0.1, connections().guarded([this] {
        if (auto field = loginTextField.lock())
            field->becomeFirstResponder();
    }));
}

void AWSAuthorizationViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    layoutForm({{loginTextField.lock(), 44, 0},
                {separatorView1.lock(), 1, 8},
                {passwordTextField.lock(), 44, 0},
                {separatorView2.lock(), 1, 16},
                {restorePasswordButton.lock(), 28, 20},
                {authButton.lock(), 48, 20},
                {registrationButton.lock(), 28, 8}});
}

// The button works only with a valid e-mail and a password that isn't empty. A missing field
// counts as empty, so it disables the button too. The password has no other rule here; whether it
// is right is for the session to say.
void AWSAuthorizationViewController::updateAuthButton() {
    auto button = authButton.lock();
    if (!button)
        return;
    auto email = loginTextField.lock();
    auto password = passwordTextField.lock();
    const std::string login = email ? email->text() : std::string();
    const std::string secret = password ? password->text() : std::string();
    button->setEnabled(!login.empty() && !secret.empty() && OVStringUtils::isValidEmail(login));
}

void AWSAuthorizationViewController::textFieldDidChange() {
    updateAuthButton();
}

// Makes no check of its own and relies on the button being enabled. A caller other than the button
// has to test that first, as textFieldShouldReturn does.
void AWSAuthorizationViewController::authButtonAction() {
    auto email = loginTextField.lock();
    auto password = passwordTextField.lock();
    // The keyboard is dismissed before the delegate is told, since that call may lead to a wait
    // view or another page.
    if (email && email->isFirstResponder())
        email->resignFirstResponder();
    if (password && password->isFirstResponder())
        password->resignFirstResponder();
    if (auto owner = delegate()) {
        owner->awsAuthorizationViewControllerSubmitLogin(
            *this, email ? email->text() : std::string(),
            password ? password->text() : std::string());
    }
}

void AWSAuthorizationViewController::restorePasswordButtonAction() {
    auto email = loginTextField.lock();
    if (email)
        email->resignFirstResponder();
    if (auto password = passwordTextField.lock())
        password->resignFirstResponder();
    if (auto owner = delegate()) {
        // The e-mail goes along as typed, unchecked and possibly empty, so the receiver can't
        // count on a valid address.
        owner->awsAuthorizationViewControllerDidSelectPasswordRecovery(
            *this, email ? email->text() : std::string());
    }
}

void AWSAuthorizationViewController::registrationButtonAction() {
    if (auto owner = delegate())
        owner->awsAuthorizationViewControllerDidSelectRegistration(*this);
}

// Return in the e-mail field moves on to the password. Return in the password field closes the
// keyboard and submits, but only when the button is enabled: with a malformed e-mail nothing is
// sent.
bool AWSAuthorizationViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == loginTextField.lock().get()) {
        if (auto next = passwordTextField.lock())
            next->becomeFirstResponder();
        return false;
    }
    if (&field == passwordTextField.lock().get()) {
        field.resignFirstResponder();
        auto button = authButton.lock();
        if (button && button->isEnabled())
            authButtonAction();
    }
    return false;
}

// The e-mail stays, so only the password has to be typed again. With that field empty,
// updateAuthButton disables the button until new text is entered.
void AWSAuthorizationViewController::awsAuthorizationMasterViewControllerSignInDataWrong() {
    if (auto field = passwordTextField.lock())
        field->setText("");
    updateAuthButton();
}

// Uses the same text key as authButton in viewDidLoad; the two should change together.
std::string AWSAuthorizationViewController::actionButtonTitle() const {
    return localizedText("SignInButtonTitle");
}

}  // namespace orv
