/*
 * Shows a switch with a phone field below it and reports both to the delegate when next is
 * pressed. The layout fills the weak outlets, viewDidLoad sets a matching starting state, and from
 * then on switch events and text notices lead to updateSubmitButton, which decides whether next is
 * enabled. The look and press feedback of that button are borrowed from
 * AWSSecurityCodeViewController, so a change there shows on both screens. The switch and the field
 * themselves hold the state; no copy is kept.
 */
#include "app/features/account/verification/AWSSecurityCodeSettingsViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/features/account/verification/AWSSecurityCodeViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace orv {

// Registers two things that belong together: the view tree under the class name, and a factory
// under the resource and class name. This has to run before the registry is asked for the screen.
void AWSSecurityCodeSettingsViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSSecurityCodeSettingsViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds a view to the root and returns it with its own type, so it can be assigned to a
        // typed outlet. A null id leaves the view without an accessibility identifier, as for the
        // separators.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("securityCodeSettings.") + id);
            root->addSubview(view);
            return view;
        };
        auto text1 = add(context.make<ui::TextView>(), "text1");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto toggle = add(context.make<ui::Switch>(), "switch");
        auto line1 = add(context.make<ui::View>(), nullptr);
        auto text2 = add(context.make<ui::TextView>(), "text2");
        auto line2 = add(context.make<ui::View>(), nullptr);
        auto field = add(context.make<ui::TextField>(), "phone");
        auto line3 = add(context.make<ui::View>(), nullptr);
        auto submit = add(context.make<ui::Button>(), "next");
        auto back = add(context.make<ui::Button>(), "back");
        auto terms = add(context.make<ui::TextView>(), "terms");
        // The outlets are weak, so the views live through the root that holds them. The tree is
        // still built when the owner is absent or of another class.
        if (owner) {
            owner->text1TextView = text1;
            owner->enableSecurityCodeTitleLabel = title;
            owner->enableSecurityCodeSwitch = toggle;
            owner->separator1View = line1;
            owner->text2TextView = text2;
            owner->separator2View = line2;
            owner->securityCodeTextField = field;
            owner->separator3View = line3;
            owner->submitButton = submit;
            owner->backButton = back;
            owner->termsAndPolicyTextView = terms;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSSecurityCodeSettingsViewController>(); });
}

void AWSSecurityCodeSettingsViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    // Only this screen's own field: the notice goes out for every field of every screen.
    connections().observe(ui::kTextFieldTextDidChangeNotification, [this](const fnd::Notification& notification) {
        const auto field = securityCodeTextField.lock();
        // Compares object identity, so typing in a field elsewhere does not refresh this button.
        if (field && notification.object.get() == field.get()) updateSubmitButton();
    });
    const cg::Color faded = color().colorWithAlphaComponent(0.5);
    if (auto v = text1TextView.lock()) {
        v->setText(localizedText("AWSUseSecurityCodeText"));
        v->setTextColor(color());
        v->setEditable(false);
    }
    if (auto v = enableSecurityCodeTitleLabel.lock()) {
        v->setText(localizedText("AWSUseSecurityCodeTitle"));
        v->setTextColor(color());
    }
    if (auto v = enableSecurityCodeSwitch.lock()) {
        // Off is the starting state, and the field and its caption below are disabled and faded to
        // match. They must agree by hand, because switchValueChanged runs on a change and not on
        // loading.
        v->setOn(false);
        connections().onAction(*v, ui::ControlEvent::ValueChanged, [this] { switchValueChanged(); });
    }
    if (auto v = separator1View.lock()) v->setBackgroundColor(color());
    if (auto v = text2TextView.lock()) {
        v->setText(localizedText("AWSUseSecurityCodePhoneNumber"));
        v->setTextColor(faded);
        v->setEditable(false);
    }
    if (auto v = separator2View.lock()) v->setBackgroundColor(faded);
    if (auto v = securityCodeTextField.lock()) {
        v->setTintColor(UIColorOrvane::standartButtonTintColor());
        v->setEnabled(false);
        v->setTextColor(faded);
        v->setReturnKeyType(OVAccountKeyboardTraits::kReturnKeyContinue);
        v->setKeyboardType(OVAccountKeyboardTraits::kKeyboardTypeNumberPad);
        // The prefix is real text and not a placeholder, so the field is non-empty from the start
        // and switching on leaves next enabled.
        v->setText("+7");
    }
    if (auto v = separator3View.lock()) v->setBackgroundColor(faded);
    if (auto v = backButton.lock()) {
        v->setTitle(localizedText("BackButtonTitle"), ui::ControlStates::Normal);
        v->setTitleColor(color(), ui::ControlStates::Normal);
        v->setTintColor(color());
        v->setHidden(true);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { backButtonDidPress(); });
    }
    if (auto v = submitButton.lock()) {
        v->setTitle(localizedText("NextButtonTitle"), ui::ControlStates::Normal);
        // Adds the dimming on press; the action below is separate and reports the choice.
        AWSSecurityCodeViewController::connectSubmitPress(connections(), *v);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { submitButtonDidPress(); });
    }
    // Runs after the switch and field have their starting values, since it reads both. With the
    // switch off the result is an enabled button.
    updateSubmitButton();
}

// The switch is left out of the list and placed afterwards from its title's frame, so layoutForm
// has to run first.
void AWSSecurityCodeSettingsViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    layoutForm({{text1TextView.lock(), 60, 8},
                                   {enableSecurityCodeTitleLabel.lock(), 32, 4},
                                   {separator1View.lock(), 1, 8},
                                   {text2TextView.lock(), 44, 4},
                                   {separator2View.lock(), 1, 0},
                                   {securityCodeTextField.lock(), 44, 0},
                                   {separator3View.lock(), 1, 16},
                                   {submitButton.lock(), 44, 8},
                                   {backButton.lock(), 32, 0}});
    // The switch sits at the right end of its title's row.
    if (auto toggle = enableSecurityCodeSwitch.lock()) {
        if (auto title = enableSecurityCodeTitleLabel.lock()) {
            // The row is copied before the title shrinks, because the switch is placed by the full
            // width. In a row 300 wide the title gets 240 and the switch starts at 249, which
            // leaves 9 between them.
            const fnd::Rect row = title->frame();
            title->setFrame(fnd::Rect(row.origin.x, row.origin.y, row.width() - 60, row.height()));
            toggle->setFrame(fnd::Rect(row.origin.x + row.width() - 51, row.origin.y, 51, 31));
        }
    }
}

// Brings the colours, the field and the next button in line with the switch. A missing switch
// counts as off.
void AWSSecurityCodeSettingsViewController::switchValueChanged() {
    auto toggle = enableSecurityCodeSwitch.lock();
    const bool on = toggle && toggle->isOn();
    const double alpha = on ? 1.0 : 0.5;
    if (auto v = text2TextView.lock()) v->setTextColor(color().colorWithAlphaComponent(alpha));
    if (auto field = securityCodeTextField.lock()) {
        field->setTextColor(color().colorWithAlphaComponent(alpha));
        if (on) {
            // Enabling comes first, since a disabled field cannot take the keyboard.
            field->setEnabled(true);
            field->becomeFirstResponder();
        } else {
            // The keyboard is given up while the field is still enabled, so it does not stay up
            // for a field that can no longer be edited.
            if (field->isFirstResponder()) field->resignFirstResponder();
            field->setEnabled(false);
        }
    }
    updateSubmitButton();
}

// Off gives an enabled button even with an empty field. On with "" gives a disabled one, and on
// with "+" an enabled one, because the test is for any text and not for a complete number. With
// the switch on, a missing field counts as empty.
void AWSSecurityCodeSettingsViewController::updateSubmitButton() {
    auto button = submitButton.lock();
    if (!button) return;
    auto toggle = enableSecurityCodeSwitch.lock();
    auto field = securityCodeTextField.lock();
    const bool on = toggle && toggle->isOn();
    AWSSecurityCodeViewController::applySubmitLook(*button, !on || (field && !field->text().empty()));
}

void AWSSecurityCodeSettingsViewController::takeKeyboardAway() {
    if (auto field = securityCodeTextField.lock(); field && field->isFirstResponder()) field->resignFirstResponder();
}

void AWSSecurityCodeSettingsViewController::backButtonDidPress() {
    takeKeyboardAway();
    // The delegate is held weakly; if it has gone, the press just closes the keyboard.
    if (auto owner = delegate()) owner->awsSecurityCodeSettingsViewControllerDidCanceled(*this);
}

// Closes the keyboard before the delegate is told, so the delegate can move to another screen with
// no field still being edited.
void AWSSecurityCodeSettingsViewController::submitButtonDidPress() {
    takeKeyboardAway();
    if (auto button = submitButton.lock()) button->setBackgroundColor(AWSSecurityCodeViewController::submitGreen());
    auto toggle = enableSecurityCodeSwitch.lock();
    auto field = securityCodeTextField.lock();
    if (auto owner = delegate()) {
        // The text is passed on even when the switch is off, for example false with "+7", so the
        // receiver has to look at the flag before using the number.
        owner->awsSecurityCodeSettingsViewControllerDidFinish(*this, toggle && toggle->isOn(),
                                                              field ? field->text() : std::string());
    }
}

}  // namespace orv
