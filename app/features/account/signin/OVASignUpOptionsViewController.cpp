/*
 * Builds the sign-up options screen and carries values between its controls and the view model.
 * registerLayout makes the view tree and hands the controls to the controller; viewDidLoad styles
 * them and connects their events. Typed text goes to the model, and its allowsSignUp comes back as
 * the submit button's enabled state. Connected buttons and links call the model, whose
 * verification callbacks return here to start and stop the activity or to show an error. The model
 * can be set before or after the view loads, because configureView is called at both moments and
 * acts once both are there.
 */
#include "app/features/account/signin/OVASignUpOptionsViewController.h"

#include "app/core/foundation/text/LowercasedTextInputUtility.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

// Has to run before the screen is asked for by name. It makes two registrations: the layout under
// the class name, and the factory under the layout resource, a slash and the class name.
void OVASignUpOptionsViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVASignUpOptionsViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto content = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        root->addSubview(content);
        auto add = [&](auto view, const char* id) {
            // The title and the separator pass a null id and get no identifier; "email" becomes
            // "signUpOptions.email".
            if (id) view->setAccessibilityIdentifier(std::string("signUpOptions.") + id);
            content->addSubview(view);
            return view;
        };
        auto title = add(context.make<ui::Label>(), nullptr);
        auto email = add(context.make<ui::TextField>(), "email");
        auto submit = add(context.make<ui::Button>(), "submit");
        auto separator = add(context.make<ui::Label>(), nullptr);
        auto facebook = add(context.make<ui::Button>(), "facebook");
        auto google = add(context.make<ui::Button>(), "google");
        auto signIn = add(context.make<ui::Button>(), "signIn");
        auto terms = add(context.make<ui::Button>(), "termsOfService");
        auto privacy = add(context.make<ui::Button>(), "privacyPolicy");
        auto label = add(context.make<OVLinkLabel>(), "terms");
        // The providers' own colours: the style gives them a white title and no picture.
        facebook->setBackgroundColor(cg::Color(59 / 255.0, 89 / 255.0, 152 / 255.0));
        // The components are fractions of 255: 219 becomes about 0.86.
        google->setBackgroundColor(cg::Color(219 / 255.0, 68 / 255.0, 55 / 255.0));
        // Without an owner of this class the tree is built and returned all the same; just the
        // outlets are left out.
        if (owner) {
            owner->titleLabel = title;
            owner->emailTextField = email;
            owner->emailSignUpButton = submit;
            owner->separatorLabel = separator;
            owner->facebookSignUpButton = facebook;
            owner->googleSignUpButton = google;
            owner->signInButton = signIn;
            owner->termsOfServiceButton = terms;
            owner->privacyPolicyButton = privacy;
            owner->termsPolicyLabel = label;
            owner->temporaryContentView = content;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVASignUpOptionsViewController>(); });
}

// The model's view delegate is not set here. Whoever calls this also has to call setViewDelegate
// on the model, or the verification callbacks never reach the screen.
void OVASignUpOptionsViewController::setViewModel(std::shared_ptr<OVASignUpOptionsViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVASignUpOptionsViewController::viewDidLoad() {
    // Made first, because relabel returns without setting a text while strings_ is null.
    strings_ = std::make_shared<OVASignUpOptionsStringsDataSource>();
    const auto me = std::static_pointer_cast<OVASignUpOptionsViewController>(self<fnd::Object>());
    if (auto v = titleLabel.lock()) OVAViewStyles::applyLargeTitleStyleTo(*v);
    if (auto v = emailTextField.lock()) {
        OVAViewStyles::applyTextInputStyleTo(*v);
        v->setDelegate(me);
        // The handlers here capture a plain this, so the connections that hold them must not
        // outlive the controller.
        connections().onAction(*v, ui::ControlEvent::EditingChanged, [this] { emailEditingChanged(); });
    }
    if (auto v = emailSignUpButton.lock()) OVAViewStyles::applyPrimaryButtonStyleTo(*v);
    if (auto v = separatorLabel.lock()) OVAViewStyles::applyHintTextStyleTo(*v);
    for (const auto& button : {facebookSignUpButton.lock(), googleSignUpButton.lock()}) {
        if (!button) continue;
        OVAViewStyles::applySignUpWithButtonStyleTo(*button);
        // Cleared after the style is applied, so that no background image covers the colour set in
        // registerLayout.
        button->setBackgroundImage(nullptr, ui::ControlStates::Normal);
    }
    if (auto v = signInButton.lock()) OVAViewStyles::applyTextButtonStyleTo(*v);
    for (const auto& button : {termsOfServiceButton.lock(), privacyPolicyButton.lock()}) {
        if (button) OVAViewStyles::applyLinkButtonStyleTo(*button);
    }
    // A missing outlet is skipped. The actions read viewModel_ when tapped, not when bound, so a
    // model set or replaced after loading gets the tap, and without a model the tap does nothing.
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    // Without ending editing first.
    bind(emailSignUpButton, [this] { if (viewModel_) viewModel_->signUpWithEmail(); });
    bind(googleSignUpButton, [this] { if (viewModel_) viewModel_->signUpWithGoogle(); });
    bind(signInButton, [this] { if (viewModel_) viewModel_->switchToSignIn(); });
    bind(termsOfServiceButton, [this] { if (viewModel_) viewModel_->showTermsOfService(); });
    bind(privacyPolicyButton, [this] { if (viewModel_) viewModel_->showPrivacyPolicy(); });
    if (auto label = termsPolicyLabel.lock()) label->setOvDelegate(me);
    OVAAuthenticationScreen::viewDidLoad();
    // Catches up with a model that was set before the view loaded, when configureView returned
    // early.
    configureView();
}

// Reads the sign-in button's present font and colour to build its title, so the styles have to be
// applied before this runs; a later restyling needs another call.
void OVASignUpOptionsViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->title());
    if (auto v = emailTextField.lock()) v->setPlaceholder(strings_->emailTextFieldPlaceholder());
    if (auto v = emailSignUpButton.lock()) v->setTitle(strings_->emailSignUpButtonTitle(), ui::ControlStates::Normal);
    if (auto v = facebookSignUpButton.lock()) {
        v->setTitle(strings_->facebookSignUpButtonTitle(), ui::ControlStates::Normal);
    }
    if (auto v = googleSignUpButton.lock()) v->setTitle(strings_->googleSignUpButtonTitle(), ui::ControlStates::Normal);
    if (auto v = separatorLabel.lock()) v->setText(strings_->separatorText());
    if (auto button = signInButton.lock()) {
        fnd::TextAttributes regular;
        regular.font = button->titleLabel()->font();
        const cg::Color colour = button->titleColorForState(ui::ControlStates::Normal).value_or(cg::Color::black());
        regular.foregroundColor = colour.rgba();
        fnd::TextAttributes action = regular;
        // The action part keeps the family and size of the button's font and differs in weight and
        // opacity. With a title colour of alpha 0.6, the regular part stays at 0.6 and the action
        // part is drawn at 1.
        action.font = fnd::Font(regular.font->familyName(), regular.font->pointSize(), fnd::Font::kWeightSemibold);
        action.foregroundColor = colour.colorWithAlphaComponent(1).rgba();
        button->setAttributedTitle(strings_->signInButtonAttributedTitle(regular, action), ui::ControlStates::Normal);
    }
    if (auto v = termsOfServiceButton.lock()) {
        v->setAttributedTitle(strings_->termsOfServiceButtonAttributedTitle(), ui::ControlStates::Normal);
    }
    if (auto v = privacyPolicyButton.lock()) {
        v->setAttributedTitle(strings_->privacyPolicyButtonAttributedTitle(), ui::ControlStates::Normal);
    }
    if (auto label = termsPolicyLabel.lock()) {
        // Zero lifts the limit on lines, so the terms text can wrap inside its frame.
        label->setNumberOfLines(0);
        configureTermsLabel(*label, strings_->termsPrivacyLabelAttributedTextWithFont(fnd::Font::systemFontOfSize(17)),
                            strings_->termsTitle(), strings_->privacyTitle(),
                            std::static_pointer_cast<OVASignUpOptionsViewController>(self<fnd::Object>()));
    }
}

// Overwrites the field with the model's trimmed address, so it belongs to set-up and not to
// typing: called after each keystroke, it would remove a blank just typed at the end.
void OVASignUpOptionsViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = emailTextField.lock()) v->setText(viewModel_->email());
    updateSignUpButton();
}

// Without a model the button is disabled. Call this after each change of the model's address, as
// the model sends no notice of it.
void OVASignUpOptionsViewController::updateSignUpButton() {
    if (auto button = emailSignUpButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsSignUp());
}

// The model has to get the new text before the button is updated, or the button would reflect the
// previous keystroke. The field itself is left as typed, blanks included.
void OVASignUpOptionsViewController::emailEditingChanged() {
    if (!viewModel_) return;
    if (auto field = emailTextField.lock()) viewModel_->setEmail(field->text());
    updateSignUpButton();
}

// Fields other than the e-mail one accept the change as it is. For the e-mail field the utility's
// answer decides whether the field goes on to apply the replacement itself.
bool OVASignUpOptionsViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                            const fnd::Range& range,
                                                                            const std::string& replacement) {
    if (&field != emailTextField.lock().get()) return true;
    OVAEditableTextField editable(field);
    return LowercasedTextInputUtility::textField(editable, range, replacement);
}

// Return in the e-mail field ends editing and does not sign up; that takes a tap on the submit
// button.
bool OVASignUpOptionsViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field != emailTextField.lock().get()) return true;
    field.resignFirstResponder();
    return false;
}

// Runs at each appearance, so coming back with an empty address focuses the field again, while an
// address already in the model leaves the focus alone.
void OVASignUpOptionsViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    if (viewModel_ && viewModel_->email().empty()) {
        if (auto field = emailTextField.lock()) field->becomeFirstResponder();
    }
}

void OVASignUpOptionsViewController::didClickLinkWithLabel(OVLinkLabel&, const std::string& linkString) {
    if (!viewModel_) return;
    // 1 stands for the terms and 2 for the privacy policy, with the same effect as the two buttons
    // below the label; other kinds are ignored.
    const int kind = linkKind(linkString);
    if (kind == 1) viewModel_->showTermsOfService();
    if (kind == 2) viewModel_->showPrivacyPolicy();
}

// Lays out one centred column from the top and a terms block from the bottom. At 375 x 667 the
// width is min(327, 400) = 327, x is 24 and y starts at max(48, 66.7) = 66.7. At a width of 768
// the 400 limit applies and x becomes 184.
void OVASignUpOptionsViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    if (auto content = temporaryContentView.lock()) content->setFrame(fnd::Rect(0, 0, bounds.width(), bounds.height()));
    const double width = std::min(bounds.width() - 48, 400.0);
    const double x = (bounds.width() - width) / 2;
    double y = std::max(48.0, bounds.height() * 0.1);
    // Moves y on by the height and the gap: the title at 66.7 puts the e-mail field at 66.7 + 40 +
    // 32 = 138.7. A missing view takes no room, so the ones after it move up.
    auto place = [&](const std::shared_ptr<ui::View>& v, double height, double gap) {
        if (!v) return;
        v->setFrame(fnd::Rect(x, y, width, height));
        y += height + gap;
    };
    place(titleLabel.lock(), 40, 32);
    place(emailTextField.lock(), 44, 12);
    place(emailSignUpButton.lock(), 52, 16);
    place(separatorLabel.lock(), 20, 16);
    place(facebookSignUpButton.lock(), 48, 12);
    place(googleSignUpButton.lock(), 48, 16);
    place(signInButton.lock(), 32, 16);
    // Measured from the lower edge, independently of y. At a height of 667 bottom is 643: the
    // label covers 547 to 603 and the two half-width buttons 611 to 643.
    const double bottom = bounds.height() - 24;
    if (auto label = termsPolicyLabel.lock()) label->setFrame(fnd::Rect(x, bottom - 96, width, 56));
    if (auto terms = termsOfServiceButton.lock()) terms->setFrame(fnd::Rect(x, bottom - 32, width / 2, 32));
    if (auto privacy = privacyPolicyButton.lock()) privacy->setFrame(fnd::Rect(x + width / 2, bottom - 32, width / 2, 32));
}

// The activity started here is ended by signUpOptionsViewModelDidVerifyEmail, not by the failure
// callback, so the model has to send that one on both outcomes.
void OVASignUpOptionsViewController::signUpOptionsViewModelWillVerifyEmail(OVASignUpOptionsViewModel&) {
    onMain([this] { startActivity(); });
}

// Says that the check has ended, not that the address passed. The model sends it ahead of the
// result, so stopping is requested before an error or the next step.
void OVASignUpOptionsViewController::signUpOptionsViewModelDidVerifyEmail(OVASignUpOptionsViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVASignUpOptionsViewController::signUpOptionsViewModelDidFailVerifyEmailWithError(
    OVASignUpOptionsViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by value, as the reference may no longer be valid when the main-thread
    // work runs. It is empty when the model got no reply at all.
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
