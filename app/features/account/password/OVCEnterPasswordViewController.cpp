/*
 * Builds and drives the page where a new password is typed twice. registerLayout supplies the
 * views and spacing constants, viewDidLoad fills and wires them, and viewDidLayoutSubviews places
 * them by hand. Typing and taps go to the view model, which answers through the delegate methods
 * that switch the button and the strength line. The model has to be set before the view loads,
 * because its texts and its link back to this screen are taken only there. Views are held weakly
 * and locked at each use.
 */
#include "app/features/account/password/OVCEnterPasswordViewController.h"

#include <algorithm>

#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// A constant the frame layout reads (nothing is solved).
ui::LayoutConstraintPtr constant(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute, double value) {
    // With no second item, the value is all the constraint carries; valueOf reads it back during
    // layout.
    return ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, value);
}

// An expired or unset constraint counts as 0, so the layout loses that spacing but still runs.
double valueOf(const std::weak_ptr<ui::LayoutConstraint>& weak) {
    auto c = weak.lock();
    return c ? c->constant() : 0.0;
}

}  // namespace

// Registers a builder for the view tree under the class name and a factory for the controller
// under resource and class name. The builder runs later, once for each layout request.
void OVCEnterPasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCEnterPasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Names and attaches a view. The controller gets only weak pointers, so the view tree has
        // to be what holds these views.
        auto add = [&](auto view, const char* id) {
            view->setAccessibilityIdentifier(std::string("newPassword.") + id);
            root->addSubview(view);
            return view;
        };
        auto email = add(context.make<ui::Label>(), "email");
        auto password = add(context.make<PasswordTextField>(), "password");
        auto strength = add(context.make<ui::Label>(), "strength");
        auto retype = add(context.make<PasswordTextField>(), "retype");
        auto retypeLine = add(context.make<ui::Label>(), "retypeInfo");
        auto info = add(context.make<ui::Label>(), "info");
        auto reset = add(context.make<ui::Button>(), "reset");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        // Without an owner of this class the tree is still built, but no member is connected.
        if (owner) {
            owner->emailInfoLabel = email;
            owner->passwordTextField = password;
            owner->passwordSecurityLabel = strength;
            owner->retypePasswordTextField = retype;
            owner->retypePasswordLabel = retypeLine;
            owner->infoLabel = info;
            owner->submitButton = reset;
            owner->termsPolicyLabel = terms;
            // The order is a contract: the weak members below pick their constraint by index, 0 to
            // 5. This vector must be filled first, as it is the strong holder; clearing it later
            // would turn all six spacings into 0.
            owner->constraints_ = {constant(email, ui::LayoutAttribute::Top, 30),
                                   constant(email, ui::LayoutAttribute::Width, 40),
                                   constant(password, ui::LayoutAttribute::Top, 40),
                                   constant(password, ui::LayoutAttribute::Height, 44),
                                   constant(info, ui::LayoutAttribute::Width, 40),
                                   constant(reset, ui::LayoutAttribute::Top, 30)};
            owner->emailInfoLabelTopConstraint = owner->constraints_[0];
            owner->emailInfoLabelWidthConstraint = owner->constraints_[1];
            owner->passwordTextFieldTopConstraint = owner->constraints_[2];
            owner->passwordTextFieldHeightConstraint = owner->constraints_[3];
            owner->infoLabelWidthConstraint = owner->constraints_[4];
            owner->submitButtonTopConstraint = owner->constraints_[5];
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCEnterPasswordViewController>(); });
}

void OVCEnterPasswordViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    // Changes the constants in place, so the frame layout needs no small-phone branch. The field
    // height goes from 44 to 25, for example, and the side margins of the two text labels from 40
    // to 20.
    if (isSmallPhone()) {
        const std::pair<std::weak_ptr<ui::LayoutConstraint>, double> small[] = {
            {emailInfoLabelTopConstraint, 5},     {passwordTextFieldTopConstraint, 20},
            {passwordTextFieldHeightConstraint, 25}, {submitButtonTopConstraint, 5},
            {emailInfoLabelWidthConstraint, 20},  {infoLabelWidthConstraint, 20}};
        for (const auto& [weak, value] : small) {
            if (auto c = weak.lock()) c->setConstant(value);
        }
    }
    // Only this screen's two fields: the notice goes out for every field of every screen.
    connections().observe(ui::kTextFieldTextDidChangeNotification, [this](const fnd::Notification& notification) {
        const auto password = passwordTextField.lock();
        const auto retype = retypePasswordTextField.lock();
        const auto* sender = notification.object.get();
        // Senders are compared by address. The null checks matter: without them a notice with no
        // sender would equal a field that is already gone.
        if ((password && sender == password.get()) || (retype && sender == retype.get())) textFieldDidChange();
    });
    // This link must exist before the model's viewDidLoad() at the end of this method, because the
    // model switches the button off through it.
    if (viewModel_)
        viewModel_->setViewModelUIDelegate(
            std::dynamic_pointer_cast<OVCEnterPasswordViewModelUIDelegate>(self<fnd::Object>()));
    // Non-null only when there is a model, which is why viewModel_->email() below needs no check
    // of its own. Without a source the texts are empty.
    const auto strings = viewModel_ ? viewModel_->stringsDataSource() : nullptr;
    if (auto v = emailInfoLabel.lock()) {
        v->setText(strings ? strings->emailInfoText(viewModel_->email()) : std::string());
        v->setTextColor(color());
        v->setNumberOfLines(0);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = infoLabel.lock()) {
        v->setText(strings ? strings->infoText() : std::string());
        v->setTextColor(color().colorWithAlphaComponent(0.6));
        v->setNumberOfLines(0);
        v->setFont(fnd::Font::systemFontOfSize(12));
    }
    const auto fieldDelegate = std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>());
    // Both fields get the same styling and differ only in placeholder. The list holds locked
    // pointers, so the fields stay alive throughout the loop.
    for (const auto& [field, placeholder] :
         {std::pair{passwordTextField.lock(), strings ? strings->passwordPlaceholder() : std::string()},
          std::pair{retypePasswordTextField.lock(), strings ? strings->retypePasswordPlaceholder() : std::string()}}) {
        if (!field) continue;
        field->setPlaceholder(placeholder);
        field->setTextColor(cg::Color::black());
        field->setTintColor(UIColorOrvane::standartButtonTintColor());
        field->setReturnKeyType(kReturnKeyDone);
        field->setEyesColor(cg::Color::black().colorWithAlphaComponent(0.5));
        field->setDelegate(fieldDelegate);
        field->layer()->setBorderColor(cg::Color::black().colorWithAlphaComponent(0.2));
        field->layer()->setBorderWidth(1);
        field->layer()->setCornerRadius(5);
    }
    // Starts blank and without a colour; updatePasswordSecurityText sets both once the user types.
    if (auto v = passwordSecurityLabel.lock()) {
        v->setText("");
        v->setFont(fnd::Font::systemFontOfSize(12));
    }
    if (auto v = retypePasswordLabel.lock()) {
        v->setTextColor(UIColorOrvane::passwordSecurityLowColor());
        v->setText("");
        v->setFont(fnd::Font::systemFontOfSize(12));
    }
    if (auto v = submitButton.lock()) {
        v->setTitle(strings ? strings->resetButtonTitle() : std::string(), ui::ControlStates::Normal);
        // Only colour and radius are fixed here; the border's width is switched by
        // enableResetButton and disableResetButton.
        v->layer()->setBorderColor(UIColorOrvane::buttonColorForAwsRegistration());
        v->layer()->setCornerRadius(5);
        // Pressing dims the button and letting go inside or outside restores it, but only a
        // release inside submits. A normal tap therefore runs both the touch-up handler and the
        // submit handler.
        connections().onAction(*v, ui::ControlEvent::TouchDown, [this] { submitButtonTouchDownAction(); });
        connections().onAction(*v, ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside,
                               [this] { submitButtonTouchUpAction(); });
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { submitButtonAction(); });
    }
    // Comes last, when the button is ready: the model answers with disableResetButton(), which
    // also gives the button its first outlined look.
    if (viewModel_) viewModel_->viewDidLoad();
}

void OVCEnterPasswordViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    // The field is looked up when the delayed block runs, not when it is queued, as it may be gone
    // by then.
    fnd::DispatchQueue::main().asyncAfter(kFocusDelay, connections().guarded([this] {
        if (auto field = passwordTextField.lock()) field->becomeFirstResponder();
    }));
}

// Stacks the views from top to bottom with a running y. A missing view adds no height, so those
// below move up, while the spacings from the constraints are added regardless.
void OVCEnterPasswordViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // Centres a column that keeps the margin on both sides but is never wider than 360. With
    // margin 20, a width of 375 gives x 20 and width 335; a width of 768 gives x 204 and width
    // 360.
    const auto column = [&](double margin) {
        const double width = std::min(bounds.width() - 2 * margin, 360.0);
        return std::pair{(bounds.width() - width) / 2, width};
    };
    const auto [x, width] = column(20);
    // With the default constants y starts at 34 + 30 = 64. The e-mail line ends at 124, the
    // password field spans 164 to 208, the repetition 232 to 276, the tips 300 to 348 and the
    // button 378 to 422, and the terms start at 446.
    double y = 34 + valueOf(emailInfoLabelTopConstraint);
    if (auto v = emailInfoLabel.lock()) {
        // The constraint named width is used as a side margin: 40 on a 375-wide view leaves a
        // label 295 wide.
        const auto [lx, lw] = column(valueOf(emailInfoLabelWidthConstraint));
        v->setFrame(fnd::Rect(lx, y, lw, 60));
        y += 60;
    }
    y += valueOf(passwordTextFieldTopConstraint);
    const double fieldHeight = valueOf(passwordTextFieldHeightConstraint);
    if (auto v = passwordTextField.lock()) {
        v->setFrame(fnd::Rect(x, y, width, fieldHeight));
        y += fieldHeight;
    }
    if (auto v = passwordSecurityLabel.lock()) {
        // The line takes 24 in all: 4 above, 16 for the text and 4 below. The space is reserved
        // even while the text is empty, so the fields do not jump when it appears.
        v->setFrame(fnd::Rect(x, y + 4, width, 16));
        y += 24;
    }
    if (auto v = retypePasswordTextField.lock()) {
        v->setFrame(fnd::Rect(x, y, width, fieldHeight));
        y += fieldHeight;
    }
    if (auto v = retypePasswordLabel.lock()) {
        v->setFrame(fnd::Rect(x, y + 4, width, 16));
        y += 24;
    }
    if (auto v = infoLabel.lock()) {
        const auto [lx, lw] = column(valueOf(infoLabelWidthConstraint));
        v->setFrame(fnd::Rect(lx, y, lw, 48));
        y += 48;
    }
    y += valueOf(submitButtonTopConstraint);
    if (auto v = submitButton.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 44));
        y += 44;
    }
    // The 24 is a gap above the terms only; y is not advanced, as nothing follows.
    if (auto v = termsPolicyLabel.lock()) v->setFrame(fnd::Rect(x, y + 24, width, 44));
}

// Sends both texts whichever field changed, because the model's decision depends on the pair. A
// missing field counts as empty.
void OVCEnterPasswordViewController::textFieldDidChange() {
    if (!viewModel_) return;
    auto password = passwordTextField.lock();
    auto retype = retypePasswordTextField.lock();
    viewModel_->passwordTextDidChanged(password ? password->text() : std::string(),
                                       retype ? retype->text() : std::string());
}

// Return submits when the button is on; otherwise it can only move the focus from the first field
// to the second. The result is false either way, so the field's default return handling is not
// asked for.
bool OVCEnterPasswordViewController::textFieldShouldReturn(ui::TextField&) {
    auto button = submitButton.lock();
    if (button && button->isUserInteractionEnabled()) {
        submitButtonAction();
        return false;
    }
    auto password = passwordTextField.lock();
    // Trimming serves this test only: a password of nothing but spaces keeps the focus where it
    // is, while the text sent to the model stays untrimmed.
    if (password && password->isFirstResponder() &&
        !fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(password->text()).empty()) {
        if (auto retype = retypePasswordTextField.lock()) retype->becomeFirstResponder();
    }
    return false;
}

void OVCEnterPasswordViewController::backButtonAction() {
    if (viewModel_) viewModel_->closeClick();
}

void OVCEnterPasswordViewController::submitButtonTouchDownAction() {
    if (auto v = submitButton.lock())
        v->setBackgroundColor(UIColorOrvane::buttonColorForAwsRegistration().colorWithAlphaComponent(0.5));
}

void OVCEnterPasswordViewController::submitButtonTouchUpAction() {
    if (auto v = submitButton.lock()) {
        // A button switched off during the press must keep the clear background from
        // disableResetButton, so the fill is restored only while it accepts touches.
        if (v->isUserInteractionEnabled()) v->setBackgroundColor(UIColorOrvane::buttonColorForAwsRegistration());
    }
}

// Runs for a tap and for the return key. The key brings no touch-up event, so the full colour is
// set here too. The model compares the two texts and decides what happens next.
void OVCEnterPasswordViewController::submitButtonAction() {
    if (auto v = submitButton.lock()) v->setBackgroundColor(UIColorOrvane::buttonColorForAwsRegistration());
    auto password = passwordTextField.lock();
    auto retype = retypePasswordTextField.lock();
    if (viewModel_)
        viewModel_->submitClickWithPassword(password ? password->text() : std::string(),
                                            retype ? retype->text() : std::string());
}

// Sets the filled look together with the interaction flag. Keep the two in step with
// disableResetButton: the flag is also what textFieldShouldReturn and the touch-up handler read as
// the button's state.
void OVCEnterPasswordViewController::enableResetButton() {
    auto v = submitButton.lock();
    if (!v) return;
    v->setUserInteractionEnabled(true);
    v->setBackgroundColor(UIColorOrvane::buttonColorForAwsRegistration());
    v->layer()->setBorderWidth(0);
    v->setTintColor(cg::Color::white());
    v->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
}

// Mirrors enableResetButton property by property; anything added to one must be undone in the
// other, or the old look stays after a switch.
void OVCEnterPasswordViewController::disableResetButton() {
    auto v = submitButton.lock();
    if (!v) return;
    v->setUserInteractionEnabled(false);
    v->setBackgroundColor(cg::Color::clear());
    v->layer()->setBorderWidth(1.5);
    v->setTintColor(UIColorOrvane::buttonColorForAwsRegistration());
    v->setTitleColor(UIColorOrvane::buttonColorForAwsRegistration(), ui::ControlStates::Normal);
}

void OVCEnterPasswordViewController::updatePasswordSecurityText(const std::string& text, int64_t securityType) {
    auto label = passwordSecurityLabel.lock();
    if (!label) return;
    label->setText(text);
    // The colour is optional: for a type without one the label shows the new text in its previous
    // colour.
    if (auto color = OVAViewStyles::passwordSecurityColor(securityType)) {
        label->setTextColor(*color);
    }
}

// This and the next three methods hand the model's requests to shared helpers, passing this
// controller as the one to act on.
void OVCEnterPasswordViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCEnterPasswordViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCEnterPasswordViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCEnterPasswordViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
