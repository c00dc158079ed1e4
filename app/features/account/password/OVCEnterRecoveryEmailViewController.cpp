/*
 * Shows the address form and lets the view model decide when its button may be pressed. The layout
 * closure builds the views and hands them over as weak outlets, then viewDidLoad fills them from
 * the model and connects the events. Text changes go to the model, which answers through
 * enableContinueButton or disableContinueButton; a tap or Return passes the typed address on to
 * it. Frames are computed by hand from the constants of three spacings. The model has to be set
 * before the view loads, because its texts and the delegate link are taken in viewDidLoad.
 */
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// A spacing of `gap` points from the bottom of `above` to the top of `below`, read by the
// frame layout (not solved).
ui::LayoutConstraintPtr spacing(const std::shared_ptr<ui::View>& below, const std::shared_ptr<ui::View>& above,
                                double gap) {
    // Reads as below.top = above.bottom * 1 + gap. The constant is the part viewDidLoad changes
    // and viewDidLayoutSubviews reads back.
    return ui::LayoutConstraint::constraintWithItem(below, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, above,
                                                    ui::LayoutAttribute::Bottom, 1, gap);
}

}  // namespace

void OVCEnterRecoveryEmailViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCEnterRecoveryEmailViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("recoveryEmail.") + id);
            // The outlets set below are weak, so it is the root's hold on its subviews that keeps
            // these views alive.
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        auto email = add(context.make<ui::TextField>(), "email");
        auto button = add(context.make<ui::Button>(), "continue");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        // Without an owner of this class the views are still built and returned, with no outlets
        // connected.
        if (owner) {
            owner->infoLabel = info;
            owner->emailTextField = email;
            owner->requestRecoveryButton = button;
            owner->termsPolicyLabel = terms;
            // The strong list is filled before the weak outlets are taken from it; a constraint
            // held by an outlet alone would be gone at once. The indexes below follow this order,
            // so a spacing added in the middle shifts them.
            owner->spacings_ = {spacing(info, root, 30), spacing(email, info, 40), spacing(button, email, 50)};
            owner->infoLabelTopContraint = owner->spacings_[0];
            owner->emailTextFieldTopContraint = owner->spacings_[1];
            owner->requestRecoveryButtonTopContraint = owner->spacings_[2];
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCEnterRecoveryEmailViewController>(); });
}

cg::Color OVCEnterRecoveryEmailViewController::buttonColor() { return cg::Color(50 / 255.0, 209 / 255.0, 150 / 255.0, 1); }

// The order matters at the end. The model needs its UI delegate before its own viewDidLoad can
// turn the button off, and the field needs its text before the closing textFieldDidChange judges
// the address it was filled with.
void OVCEnterRecoveryEmailViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    if (isSmallPhone()) {
        // The layout's 30, 40 and 50 shrink to 5, 20 and 33, which raises the terms line by 62
        // points in all.
        if (auto c = infoLabelTopContraint.lock()) c->setConstant(5);
        if (auto c = emailTextFieldTopContraint.lock()) c->setConstant(20);
        if (auto c = requestRecoveryButtonTopContraint.lock()) c->setConstant(33);
    }
    // Only this screen's own field: the notice goes out for every field of every screen.
    connections().observe(ui::kTextFieldTextDidChangeNotification, [this](const fnd::Notification& notification) {
        const auto field = emailTextField.lock();
        if (field && notification.object.get() == field.get()) textFieldDidChange();
    });
    if (viewModel_) viewModel_->setViewModelUIDelegate(
        std::dynamic_pointer_cast<OVCEnterRecoveryEmailViewModelUIDelegate>(self<fnd::Object>()));
    if (auto v = infoLabel.lock()) {
        v->setText(viewModel_ ? viewModel_->emailInfoText() : std::string());
        v->setTextColor(color());
        v->setNumberOfLines(0);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = emailTextField.lock()) {
        v->setText(viewModel_ ? viewModel_->login() : std::string());
        v->setPlaceholder(viewModel_ ? viewModel_->emailPlaceholder() : std::string());
        v->setTextColor(color());
        v->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    if (auto v = requestRecoveryButton.lock()) {
        const std::string title = viewModel_ ? viewModel_->continueButtonTitle() : std::string();
        // Lowercased first so that just the first letter ends up large, whatever case the
        // localized title has: "CONTINUE" becomes "Continue".
        v->setTitle(OVStringUtils::stringByCapitalizedFirstLetter(fnd::UnicodeString::lowercase(title)),
                    ui::ControlStates::Normal);
        v->layer()->setBorderColor(buttonColor());
        v->layer()->setCornerRadius(5);
        connections().onAction(*v, ui::ControlEvent::TouchDown, [this] { requestRecoveryButtonTouchDownAction(); });
        // A release inside fires this handler and the action below; a release outside fires this
        // one alone, which restores the alpha without submitting.
        connections().onAction(*v, ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside,
                               [this] { requestRecoveryButtonTouchUpAction(); });
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { requestRecoveryButtonAction(); });
    }
    if (viewModel_) viewModel_->viewDidLoad();
    // Setting the text in code is not relied on to announce a change, so a prefilled valid login
    // is checked here and turns the button on again.
    textFieldDidChange();
}

void OVCEnterRecoveryEmailViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    // The field is looked up when the block runs, so one that has gone in the meantime is skipped.
    fnd::DispatchQueue::main().asyncAfter(0.1, connections().guarded([this] {
        if (auto field = emailTextField.lock()) field->becomeFirstResponder();
    }));
}

void OVCEnterRecoveryEmailViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    const auto gap = [](const std::weak_ptr<ui::LayoutConstraint>& weak) {
        auto c = weak.lock();
        return c ? c->constant() : 0.0;
    };
    // The first spacing is from the top of the form.
    const double top = gap(infoLabelTopContraint);
    const fnd::Rect bounds = view()->bounds();
    // Margins of 20 points until the form reaches 360, then centred: a width of 375 gives 335 at x
    // = 20, a width of 768 gives 360 at x = 204.
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    // With the constants 30, 40 and 50 the label starts at 64, the field at 164, the button at 258
    // and the terms at 326. With 5, 20 and 33 they start at 39, 119, 196 and 264. A view that is
    // gone adds no height, but its spacing still counts while the constraint lives.
    double y = 34 + top;
    if (auto v = infoLabel.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 60));
        y += 60;
    }
    y += gap(emailTextFieldTopContraint);
    if (auto v = emailTextField.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 44));
        y += 44;
    }
    y += gap(requestRecoveryButtonTopContraint);
    if (auto v = requestRecoveryButton.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 44));
        y += 44;
    }
    if (auto v = termsPolicyLabel.lock()) v->setFrame(fnd::Rect(x, y + 24, width, 44));
}

void OVCEnterRecoveryEmailViewController::textFieldDidChange() {
    auto field = emailTextField.lock();
    if (viewModel_) viewModel_->emailTextDidChanged(field ? field->text() : std::string());
}

bool OVCEnterRecoveryEmailViewController::textFieldShouldReturn(ui::TextField& field) {
    auto button = requestRecoveryButton.lock();
    // The interaction flag doubles as the enabled state, so Return cannot submit an address for
    // which the button is off. The keyboard then stays up.
    if (button && button->isUserInteractionEnabled()) {
        field.resignFirstResponder();
        requestRecoveryButtonAction();
    }
    return false;
}

void OVCEnterRecoveryEmailViewController::requestRecoveryButtonTouchDownAction() {
    if (auto v = requestRecoveryButton.lock()) v->setAlpha(0.5);
}

void OVCEnterRecoveryEmailViewController::requestRecoveryButtonTouchUpAction() {
    if (auto v = requestRecoveryButton.lock()) v->setAlpha(1);
}

void OVCEnterRecoveryEmailViewController::requestRecoveryButtonAction() {
    auto field = emailTextField.lock();
    if (field && field->isFirstResponder()) field->resignFirstResponder();
    // Return reaches this method without any touch event, so the alpha is put back here too.
    if (auto v = requestRecoveryButton.lock()) v->setAlpha(1);
    if (viewModel_) viewModel_->continueClickWithEnteredEmail(field ? field->text() : std::string());
}

void OVCEnterRecoveryEmailViewController::enableContinueButton() {
    auto v = requestRecoveryButton.lock();
    if (!v) return;
    // This flag is what textFieldShouldReturn reads; changing the colours alone would leave Return
    // blocked.
    v->setUserInteractionEnabled(true);
    v->setBackgroundColor(buttonColor());
    v->layer()->setBorderWidth(0);
    v->setTintColor(cg::Color::white());
    v->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
}

void OVCEnterRecoveryEmailViewController::disableContinueButton() {
    auto v = requestRecoveryButton.lock();
    if (!v) return;
    v->setUserInteractionEnabled(false);
    v->setBackgroundColor(cg::Color::clear());
    v->layer()->setBorderWidth(1.5);
    v->setTintColor(buttonColor());
    v->setTitleColor(buttonColor(), ui::ControlStates::Normal);
}

void OVCEnterRecoveryEmailViewController::baseViewModelUIDelegateStartActivity() {
    // The activity and alert calls go to shared helpers that take this controller as the one to
    // act on.
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCEnterRecoveryEmailViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCEnterRecoveryEmailViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCEnterRecoveryEmailViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
