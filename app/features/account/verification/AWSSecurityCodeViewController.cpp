/*
 * Takes a security code as text and passes it, along with resend and back, to a delegate; checking
 * the code is left to others. Each appearance refreshes the message, empties the field and reports
 * a start, while the keyboard is raised by itself after the first one alone. The next button
 * follows the field: text notices and the code that empties the field both end in
 * updateSubmitButton. Countdown calls from outside switch between the timer label and an enabled
 * resend button. The static button helpers also serve the settings screen.
 */
#include "app/features/account/verification/AWSSecurityCodeViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace orv {

// Puts the view tree and the factory in their registries under names built from kClassName, so the
// two stay in step if the name changes.
void AWSSecurityCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSSecurityCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Gives the view its "securityCode." identifier, by which it can be found from outside,
        // and hangs it on the root. The separators pass null and stay unnamed.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("securityCode.") + id);
            root->addSubview(view);
            return view;
        };
        auto message = add(context.make<ui::Label>(), "message");
        auto top = add(context.make<ui::View>(), nullptr);
        auto field = add(context.make<ui::TextField>(), "field");
        auto bottom = add(context.make<ui::View>(), nullptr);
        auto resend = add(context.make<ui::Button>(), "resend");
        auto timer = add(context.make<ui::Label>(), "timer");
        auto submit = add(context.make<ui::Button>(), "next");
        auto back = add(context.make<ui::Button>(), "back");
        auto terms = add(context.make<ui::TextView>(), "terms");
        // The outlets do not own the views; the root does. Without a matching owner the tree is
        // built but nothing is connected.
        if (owner) {
            owner->messageLabel = message;
            owner->topSeparatorView = top;
            owner->securityCodeTextField = field;
            owner->bottomSeparatorView = bottom;
            owner->resendButton = resend;
            owner->resendTimerLabel = timer;
            owner->submitButton = submit;
            owner->backButton = back;
            owner->termsAndPolicyTextView = terms;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSSecurityCodeViewController>(); });
}

// The components run from 0 to 1, so 51 becomes 0.2. The divisor has to stay a floating-point
// number: in whole numbers all three divisions would give 0.
cg::Color AWSSecurityCodeViewController::submitGreen() { return cg::Color(51 / 255.0, 187 / 255.0, 144 / 255.0, 1); }

// Sets every property for both looks, so it can be called repeatedly and in either direction
// without leaving traces of the earlier look, such as the 1.5 border on a filled button.
void AWSSecurityCodeViewController::applySubmitLook(ui::Button& button, bool enabled) {
    const cg::Color green = submitGreen();
    button.setEnabled(enabled);
    // Interaction is switched together with the enabled state, so the two do not drift apart.
    button.setUserInteractionEnabled(enabled);
    button.setBackgroundColor(enabled ? green : cg::Color::clear());
    button.layer()->setCornerRadius(5);
    button.layer()->setBorderColor(enabled ? std::nullopt : std::optional<cg::Color>(green));
    button.layer()->setBorderWidth(enabled ? 0 : 1.5);
    const cg::Color tint = enabled ? cg::Color::white() : green;
    button.setTintColor(tint);
    button.setTitleColor(tint, ui::ControlStates::Normal);
    // The title colour is set for both states, so the text has the right tint whichever one the
    // button is in.
    button.setTitleColor(tint, ui::ControlStates::Disabled);
}

// Adds press feedback alone: half-transparent green while held, full green on release. What the
// press does is connected separately by each screen.
void AWSSecurityCodeViewController::connectSubmitPress(ScreenConnections& connections, ui::Button& button) {
    // The handlers hold the button weakly, so the connections do not keep it alive.
    std::weak_ptr<ui::Button> weak = button.self<ui::Button>();
    connections.onAction(button, ui::ControlEvent::TouchDown, [weak] {
        if (auto b = weak.lock()) b->setBackgroundColor(submitGreen().colorWithAlphaComponent(0.5));
    });
    // Letting go outside the button has to restore the green too, or it would stay dimmed after an
    // abandoned press.
    connections.onAction(button, ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside, [weak] {
        if (auto b = weak.lock()) b->setBackgroundColor(submitGreen());
    });
}

void AWSSecurityCodeViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    // Only this screen's own field: the notice goes out for every field of every screen.
    connections().observe(ui::kTextFieldTextDidChangeNotification, [this](const fnd::Notification& notification) {
        const auto field = securityCodeTextField.lock();
        // Tells this field from others by object identity, not by its text or identifier.
        if (field && notification.object.get() == field.get()) updateSubmitButton();
    });
    const cg::Color faded = color().colorWithAlphaComponent(0.5);
    if (auto v = messageLabel.lock()) {
        v->setTextColor(color());
        v->setNumberOfLines(0);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = topSeparatorView.lock()) v->setBackgroundColor(faded);
    if (auto v = bottomSeparatorView.lock()) v->setBackgroundColor(faded);
    if (auto v = securityCodeTextField.lock()) {
        v->setTintColor(UIColorOrvane::standartButtonTintColor());
        v->setTextColor(color());
        v->setPlaceholder(localizedText("AWSNeedEmailConfirmButton"));
        v->setReturnKeyType(OVAccountKeyboardTraits::kReturnKeyContinue);
        v->setKeyboardType(OVAccountKeyboardTraits::kKeyboardTypeNumberPad);
        v->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    if (auto v = resendButton.lock()) {
        // The enabled title is made of two parts with different attributes, so the second can
        // stand out as the action. The disabled title further down uses one set of attributes for
        // the whole text.
        fnd::AttributedString normal(localizedText("AWSSecurityCodeResendButtonTitle1"), titleTextAttributes());
        normal.appendAttributedString(
            fnd::AttributedString(localizedText("AWSSecurityCodeResendButtonTitle2"), titleActionAttributes()));
        v->setAttributedTitle(normal, ui::ControlStates::Normal);
        v->setAttributedTitle(fnd::AttributedString(formatLocalized("%@ %@", {localizedText("AWSSecurityCodeResendButtonTitle1"),
                                                                              localizedText("AWSSecurityCodeResendButtonTitle2")}),
                                                    disabledTitleTextAttributes()),
                              ui::ControlStates::Disabled);
        v->setTintColor(color());
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { resendButtonDidPress(); });
    }
    if (auto v = backButton.lock()) {
        v->setTitle(localizedText("BackButtonTitle"), ui::ControlStates::Normal);
        v->setTitleColor(color(), ui::ControlStates::Normal);
        v->setTintColor(color());
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { backButtonDidPress(); });
    }
    if (auto v = submitButton.lock()) {
        v->setTitle(localizedText("NextButtonTitle"), ui::ControlStates::Normal);
        connectSubmitPress(connections(), *v);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { submitButtonDidPress(); });
    }
    // The field starts empty, so this gives the outlined, disabled look before the screen is first
    // seen.
    updateSubmitButton();
    if (auto v = resendTimerLabel.lock()) {
        v->setTextColor(faded);
        v->setTextAlignment(fnd::TextAlignment::Center);
        // The countdown stays hidden until deliveryCodeManagerHideResendCodeTimerLabel is called
        // with false.
        v->setHidden(true);
    }
    // Set on loading and cleared in viewDidAppear, so the keyboard rises by itself once per loaded
    // view.
    isFirstRun_ = true;
}

// Runs on returning to the screen as well, so a code typed earlier does not survive being covered
// by another screen. Without a view model the message is empty.
void AWSSecurityCodeViewController::viewWillAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewWillAppear(animated);
    if (auto v = messageLabel.lock()) v->setText(viewModel_ ? viewModel_->infoTitle() : std::string());
    if (auto v = securityCodeTextField.lock()) v->setText("");
    if (auto v = backButton.lock()) v->setHidden(needsHideBackButton_);
    // Has to follow the clearing of the field, or the button could keep the filled look over an
    // empty field.
    updateSubmitButton();
}

void AWSSecurityCodeViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    if (isFirstRun_) {
        // Cleared before the delayed call is queued, so a quick second appearance does not queue
        // another.
        isFirstRun_ = false;
        fnd::DispatchQueue::main().asyncAfter(0.1, connections().guarded([this] {
            // The field is looked up when the delay ends, not when it is queued, so a view that
            // has gone by then is skipped.
            if (auto field = securityCodeTextField.lock()) field->becomeFirstResponder();
        }));
    }
    // Outside the first-run check on purpose of order: the delegate is told at each appearance,
    // and on the first one this comes before the keyboard rises.
    if (auto owner = delegate()) owner->awsSecurityCodeViewControllerStart(*this);
}

void AWSSecurityCodeViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    layoutForm({{messageLabel.lock(), 72, 16},
                {topSeparatorView.lock(), 1, 0},
                {securityCodeTextField.lock(), 44, 0},
                {bottomSeparatorView.lock(), 1, 12},
                {resendButton.lock(), 32, 4},
                {resendTimerLabel.lock(), 20, 16},
                {submitButton.lock(), 44, 8},
                {backButton.lock(), 32, 0}});
}

// One character of any kind is enough: "x" enables next and "" disables it. A missing field counts
// as empty.
void AWSSecurityCodeViewController::updateSubmitButton() {
    auto button = submitButton.lock();
    if (!button) return;
    auto field = securityCodeTextField.lock();
    applySubmitLook(*button, field && !field->text().empty());
}

void AWSSecurityCodeViewController::takeKeyboardAway() {
    if (auto field = securityCodeTextField.lock(); field && field->isFirstResponder()) field->resignFirstResponder();
}

// Leaves the keyboard and the typed text alone. Disabling the button is not done here but follows
// from the countdown call.
void AWSSecurityCodeViewController::resendButtonDidPress() {
    if (auto owner = delegate()) owner->awsSecurityCodeViewControllerResend(*this);
}

// The keyboard goes first, so the delegate can leave the screen without a field still being
// edited.
void AWSSecurityCodeViewController::backButtonDidPress() {
    takeKeyboardAway();
    if (auto owner = delegate()) owner->awsSecurityCodeViewControllerCanceled(*this);
}

// Closes the keyboard, restores the full green and then hands over the text exactly as typed,
// without trimming: "12 3-" arrives as "12 3-". A missing field gives an empty string.
void AWSSecurityCodeViewController::submitButtonDidPress() {
    takeKeyboardAway();
    if (auto button = submitButton.lock()) button->setBackgroundColor(submitGreen());
    auto field = securityCodeTextField.lock();
    if (auto owner = delegate()) owner->awsSecurityCodeViewControllerDone(*this, field ? field->text() : std::string());
}

// Prepares the screen for another attempt. Unlike the first appearance, it raises the keyboard at
// once, with no delay.
void AWSSecurityCodeViewController::verifyCodeViewModelUIDelegateClearCodeTextField() {
    auto field = securityCodeTextField.lock();
    if (!field) return;
    field->setText("");
    field->becomeFirstResponder();
    // Refreshed explicitly after the text is set from code, so the button goes back to its
    // outlined look without depending on a text notice.
    updateSubmitButton();
}

// The same flag hides the label and enables resend, which keeps the rule that a new code cannot be
// asked for while the countdown shows.
void AWSSecurityCodeViewController::deliveryCodeManagerHideResendCodeTimerLabel(bool hide) {
    if (auto v = resendTimerLabel.lock()) v->setHidden(hide);
    if (auto v = resendButton.lock()) v->setEnabled(hide);
}

// Changes the text alone. The label has to be shown by the call above before the user can see it.
void AWSSecurityCodeViewController::deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) {
    if (auto v = resendTimerLabel.lock()) v->setText(text);
}

}  // namespace orv
