/*
 * Builds the sign-in screen's views, copies values between them and the view model, and turns taps
 * and the Return key into model calls. registerLayout supplies the view tree and the factory;
 * viewDidLoad then styles and connects the views, relabel fills in the wording and configureView
 * the model's values. Edits go to the model at once, and the sign-in button is enabled from the
 * model's answer. Progress and errors come back through the signInViewModel callbacks, which
 * change the UI through onMain. The views are held weakly, so each use locks them first.
 */
#include "app/features/account/signin/OVASignInViewController.h"

#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

// Makes two registrations: the builder of the view tree under kClassName, and the controller
// factory under the layout resource and class name. Both have to be in place before the screen is
// created through them.
void OVASignInViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVASignInViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto content = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        root->addSubview(content);
        // Adds the view to content and returns it with its concrete type, so it can be linked to
        // the owner below. An id of "email" becomes "signIn.email"; a null id, as for the title,
        // sets no identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("signIn.") + id);
            content->addSubview(view);
            return view;
        };
        auto title = add(context.make<ui::Label>(), nullptr);
        auto email = add(context.make<ui::TextField>(), "email");
        auto password = add(context.make<ui::TextField>(), "password");
        auto reset = add(context.make<ui::Button>(), "resetPassword");
        auto submit = add(context.make<ui::Button>(), "submit");
        auto signUp = add(context.make<ui::Button>(), "signUp");
        auto terms = add(context.make<ui::Button>(), "termsOfService");
        auto privacy = add(context.make<ui::Button>(), "privacyPolicy");
        auto label = add(context.make<OVLinkLabel>(), "terms");
        password->setSecureTextEntry(true);
        // Without an owner of this class the tree is still built, just not linked. The owner's
        // pointers are weak: the views live on through content, which hangs under the returned
        // root.
        if (owner) {
            owner->titleLabel = title;
            owner->emailTextField = email;
            owner->passwordTextField = password;
            owner->resetPasswordButton = reset;
            owner->signInButton = submit;
            owner->signUnButton = signUp;
            owner->termsOfServiceButton = terms;
            owner->privacyPolicyButton = privacy;
            owner->termsPolicyLabel = label;
            owner->temporaryContentView = content;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVASignInViewController>(); });
}

// Works before or after the view has loaded. Before, configureView returns early and viewDidLoad
// calls it again; after, the fields change at once.
void OVASignInViewController::setViewModel(std::shared_ptr<OVASignInViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVASignInViewController::viewDidLoad() {
    // Has to exist before the base's viewDidLoad runs below, because relabel returns without
    // setting any text while strings_ is null.
    strings_ = std::make_shared<OVASignInStringsDataSource>();
    const auto me = std::static_pointer_cast<OVASignInViewController>(self<fnd::Object>());
    if (auto label = termsPolicyLabel.lock()) label->setOvDelegate(me);
    if (auto v = titleLabel.lock()) OVAViewStyles::applyLargeTitleStyleTo(*v);
    for (const auto& field : {emailTextField.lock(), passwordTextField.lock()}) {
        if (!field) continue;
        OVAViewStyles::applyTextInputStyleTo(*field);
        field->setDelegate(me);
    }
    for (const auto& button : {resetPasswordButton.lock(), signUnButton.lock()}) {
        if (button) OVAViewStyles::applyTextButtonStyleTo(*button);
    }
    if (auto v = signInButton.lock()) OVAViewStyles::applyPrimaryButtonStyleTo(*v);
    for (const auto& button : {termsOfServiceButton.lock(), privacyPolicyButton.lock()}) {
        if (button) OVAViewStyles::applyLinkButtonStyleTo(*button);
    }
    // The handlers hold a bare this, so they belong in the screen's own connections and must not
    // outlive it. They read viewModel_ when the tap comes, so a model set later needs no new
    // binding.
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    bind(signInButton, [this] { signIn(); });
    bind(resetPasswordButton, [this] { if (viewModel_) viewModel_->resetPassword(); });
    bind(signUnButton, [this] { if (viewModel_) viewModel_->switchToSignUp(); });
    bind(termsOfServiceButton, [this] { if (viewModel_) viewModel_->showTermsOfService(); });
    bind(privacyPolicyButton, [this] { if (viewModel_) viewModel_->showPrivacyPolicy(); });
    if (auto field = emailTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { emailEditingChanged(); });
    }
    if (auto field = passwordTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { passwordEditingChanged(); });
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    configureView();
}

void OVASignInViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->title());
    if (auto v = emailTextField.lock()) v->setPlaceholder(strings_->emailTextFieldPlaceholder());
    if (auto v = passwordTextField.lock()) v->setPlaceholder(strings_->passwordTextFieldPlaceholder());
    if (auto reset = resetPasswordButton.lock()) {
        // The attributes are worked out from the reset button and reused for the sign-up button,
        // which gives both two-part titles the same look. Styling in viewDidLoad comes before the
        // first relabel, so the button already has its text style here.
        const auto [regular, action] = twoPartAttributes(*reset);
        reset->setAttributedTitle(strings_->resetPasswordButtonAttributedTitle(regular, action), ui::ControlStates::Normal);
        if (auto signUp = signUnButton.lock()) {
            signUp->setAttributedTitle(strings_->signUpButtonAttributedTitle(regular, action), ui::ControlStates::Normal);
        }
    }
    if (auto v = signInButton.lock()) v->setTitle(strings_->signInButtonTitle(), ui::ControlStates::Normal);
    if (auto v = termsOfServiceButton.lock()) {
        v->setAttributedTitle(strings_->termsOfServiceButtonAttributedTitle(), ui::ControlStates::Normal);
    }
    if (auto v = privacyPolicyButton.lock()) {
        v->setAttributedTitle(strings_->privacyPolicyButtonAttributedTitle(), ui::ControlStates::Normal);
    }
    if (auto label = termsPolicyLabel.lock()) {
        label->setNumberOfLines(0);
        configureTermsLabel(*label, strings_->termsPrivacyLabelAttributedTextWithFont(fnd::Font::systemFontOfSize(17)),
                            strings_->termsTitle(), strings_->privacyTitle(),
                            std::static_pointer_cast<OVASignInViewController>(self<fnd::Object>()));
    }
}

// Copies from the model to the fields. Text typed while there was no model was not stored
// anywhere, so it is replaced by the model's values here.
void OVASignInViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = emailTextField.lock()) v->setText(viewModel_->email());
    if (auto v = passwordTextField.lock()) v->setText(viewModel_->password());
    updateSignInButton();
}

// The rule itself stays in the model; a valid address with an empty password, for example, leaves
// the button disabled. Call this after each change to either value, or the button shows an old
// state.
void OVASignInViewController::updateSignInButton() {
    if (auto button = signInButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsSignIn());
}

// The model trims what it gets, but the trimmed text is not written back. A trailing space
// therefore stays in the field while the user types, and the model's value lacks it.
void OVASignInViewController::emailEditingChanged() {
    if (!viewModel_) return;
    if (auto field = emailTextField.lock()) viewModel_->setEmail(field->text());
    updateSignInButton();
}

// Unlike the address, the password is passed on untrimmed, so spaces at its ends count.
void OVASignInViewController::passwordEditingChanged() {
    if (!viewModel_) return;
    if (auto field = passwordTextField.lock()) viewModel_->setPassword(field->text());
    updateSignInButton();
}

// Puts the cursor in the first field still to be filled, judged by the model's values: no address
// picks the e-mail field, an address without a password picks the password field, and with both
// given no field is focused. This runs on each appearance, not just the first.
void OVASignInViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    if (!viewModel_) return;
    if (viewModel_->email().empty()) {
        if (auto field = emailTextField.lock()) field->becomeFirstResponder();
    } else if (viewModel_->password().empty()) {
        if (auto field = passwordTextField.lock()) field->becomeFirstResponder();
    }
}

// Reached from the button and from Return in the password field. The second way bypasses the
// button's enabled state, so the model's own allowsSignIn check decides; with an incomplete form
// only the editing ends.
void OVASignInViewController::signIn() {
    view()->endEditing(true);
    if (viewModel_) viewModel_->signIn();
}

// Fields are told apart by address. An expired weak pointer gives null, which cannot equal the
// address of a real field, so an unknown field falls through to true.
bool OVASignInViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == emailTextField.lock().get()) {
        if (auto password = passwordTextField.lock()) password->becomeFirstResponder();
        return false;
    }
    if (&field == passwordTextField.lock().get()) {
        signIn();
        return false;
    }
    return true;
}

// linkKind gives 1 for the terms and 2 for the privacy policy; other values do nothing.
void OVASignInViewController::didClickLinkWithLabel(OVLinkLabel&, const std::string& linkString) {
    if (!viewModel_) return;
    const int kind = linkKind(linkString);
    if (kind == 1) viewModel_->showTermsOfService();
    if (kind == 2) viewModel_->showPrivacyPolicy();
}

void OVASignInViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    // The content view starts at 375 by 667 and has to follow the real bounds, since the frames
    // below are set in its coordinates.
    const fnd::Rect bounds = view()->bounds();
    if (auto content = temporaryContentView.lock()) content->setFrame(fnd::Rect(0, 0, bounds.width(), bounds.height()));
    // Keeps 24 points free on each side up to a width of 400, then centres the column. A 375 by
    // 667 view gives width 327, x 24 and a first y of 66.7; a 1024 wide one gives width 400 and x
    // 312.
    const double width = std::min(bounds.width() - 48, 400.0);
    const double x = (bounds.width() - width) / 2;
    double y = std::max(48.0, bounds.height() * 0.1);
    // Stacks a view at y and moves y past it and the gap below. A missing view takes no space.
    // From y 66.7, the title's 40 and 32 put the e-mail field at 138.7.
    auto place = [&](const std::shared_ptr<ui::View>& v, double height, double gap) {
        if (!v) return;
        v->setFrame(fnd::Rect(x, y, width, height));
        y += height + gap;
    };
    place(titleLabel.lock(), 40, 32);
    place(emailTextField.lock(), 44, 12);
    place(passwordTextField.lock(), 44, 8);
    place(resetPasswordButton.lock(), 32, 24);
    place(signInButton.lock(), 52, 16);
    place(signUnButton.lock(), 32, 16);
    // This group is measured from the lower edge, independent of y. At height 667 bottom is 643:
    // the label spans 547 to 603, and the two half-width buttons 611 to 643, 8 points below it.
    const double bottom = bounds.height() - 24;
    if (auto label = termsPolicyLabel.lock()) label->setFrame(fnd::Rect(x, bottom - 96, width, 56));
    if (auto terms = termsOfServiceButton.lock()) terms->setFrame(fnd::Rect(x, bottom - 32, width / 2, 32));
    if (auto privacy = privacyPolicyButton.lock()) privacy->setFrame(fnd::Rect(x + width / 2, bottom - 32, width / 2, 32));
}

void OVASignInViewController::signInViewModelWillSignIn(OVASignInViewModel&) {
    onMain([this] { startActivity(); });
}

// The model sends this for a failed result too, before the failure call, so the activity is
// stopped in one place.
void OVASignInViewController::signInViewModelDidSignIn(OVASignInViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASignInViewController::signInViewModelDidFailSignInWithError(OVASignInViewModel&,
                                                                   const std::optional<fnd::Error>& error) {
    // The error is captured by value because the reference may no longer be valid when the block
    // runs. It can be empty and is passed on as it is.
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
