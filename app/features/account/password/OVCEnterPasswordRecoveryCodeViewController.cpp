/*
 * Runs the screen where a grouped code is typed, checked and handed to a page model.
 * registerLayout builds the views and fills the controller's outlets; updateUIWithViewModel then
 * pours the model's strings, colours and Next placement into them, from viewDidLoad or from a
 * later setViewModel. Edits pass through the model's formatter, which yields enteredCodeString_,
 * and updateNextButton turns that string into the enabled state of both Next controls. Next and
 * resend call the model first and then empty the field. The countdown reports back through the
 * delegate methods, which viewWillAppear hooks up when the model has a countdown.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Shared by the parts of the link's title, so that they differ only in weight and colour.
fnd::TextAttributes linkAttributes(int weight, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font(fnd::Font::kSystemFamilyName, 14, weight);
    attributes.foregroundColor = color.rgba();
    // The style needs a value before the alignment can be set through it on the next line.
    attributes.paragraphStyle = fnd::ParagraphStyle();
    attributes.paragraphStyle->alignment = fnd::TextAlignment::Center;
    return attributes;
}

// Weight of the link's lead-in text and of the explanation on small phones.
constexpr int kLight = 300;

}  // namespace

// Has to run before the screen is created by name: it registers both the view tree and the factory
// that makes the controller.
void OVCEnterPasswordRecoveryCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCEnterPasswordRecoveryCodeViewController>();
        // Only a starting size. The subviews get no frames here; viewDidLayoutSubviews computes
        // them from the real bounds.
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Returns the view with its concrete type, so the outlets below can be assigned without
        // casts. A null id leaves the view without an accessibility identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("groupedCode.") + id);
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        // The box is a sibling of the field, not its parent, and is added first so that the field
        // is drawn over it. Both are therefore placed in the root's coordinates.
        auto box = add(context.make<ui::View>(), nullptr);
        auto field = add(context.make<ui::TextField>(), "field");
        auto next = add(context.make<OVBorderedButton>(), "next");
        auto link = add(context.make<ui::Button>(), "link");
        auto timer = add(context.make<ui::Label>(), "timer");
        // Without an owner of this class the views are still built and returned; only the wiring
        // is skipped. The view outlets are weak, so it is the root's subview list that keeps the
        // views alive.
        if (owner) {
            owner->infoLabel = info;
            owner->textPlaceholder = box;
            owner->textField = field;
            owner->nextButton = next;
            owner->resendVerifyCodeButton = link;
            owner->resendTimerLabel = timer;
            // Spacings read by the frame layout: above the explanation, above the field's box
            // and above Next.
            const auto spacing = [&](const std::shared_ptr<ui::View>& below, const std::shared_ptr<ui::View>& above,
                                     double gap) {
                return ui::LayoutConstraint::constraintWithItem(below, ui::LayoutAttribute::Top,
                                                                ui::LayoutRelation::Equal, above,
                                                                ui::LayoutAttribute::Bottom, 1, gap);
            };
            owner->titleSpaceConstraint = spacing(info, root, 40);
            owner->textFieldSpaceConstraint = spacing(box, info, 24);
            owner->nextButtonSpaceConstraint = spacing(next, link, 16);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCEnterPasswordRecoveryCodeViewController>(); });
}

// May be called before the view exists: the refresh then does nothing and viewDidLoad repeats it
// with the stored model. The countdown is not attached here but in viewWillAppear.
void OVCEnterPasswordRecoveryCodeViewController::setViewModel(
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> model) {
    viewModel_ = std::move(model);
    updateUIWithViewModel(viewModel_);
}

void OVCEnterPasswordRecoveryCodeViewController::viewDidLoad() {
    // Set ahead of the base call, so that it already holds while the base class loads.
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    // The page background is read from the colour model only here, so another colour model has to
    // be set before the view loads. It must not be null.
    view()->setBackgroundColor(colorViewModel_->backgroundColor());
    if (auto bar = navigationController() ? navigationController()->navigationBar() : nullptr) {
        bar->setTintColor(colorViewModel_->navigationBarTintColor());
    }
    if (auto box = textPlaceholder.lock()) box->layer()->setCornerRadius(4);
    if (auto v = infoLabel.lock()) {
        v->setNumberOfLines(0);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = textField.lock()) {
        v->setTextAlignment(fnd::TextAlignment::Center);
        // Makes this controller receive the edit and Return callbacks, on which enteredCodeString_
        // depends.
        v->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    if (auto v = resendTimerLabel.lock()) {
        v->setTextAlignment(fnd::TextAlignment::Center);
        v->setTextColor(colorViewModel_->titleTextColor());
    }
    if (auto next = nextButton.lock()) {
        next->layer()->setCornerRadius(5);
        next->setClipsToBounds(true);
        if (viewModel_ && viewModel_->stringsDataSource()) {
            next->setTitle(viewModel_->stringsDataSource()->nextButtonTitle(), ui::ControlStates::Normal);
        }
        OVBorderedButton::applySubmitButtonStyle(next);
        connections().onAction(*next, ui::ControlEvent::TouchUpInside, [this] { nextButtonClick(); });
    }
    if (auto link = resendVerifyCodeButton.lock()) {
        link->titleLabel()->setNumberOfLines(0);
        connections().onAction(*link, ui::ControlEvent::TouchUpInside, [this] { resendButtonDidPress(); });
    }
    // Needed when there is no model yet: the refresh below then returns early, and this call is
    // what disables Next.
    updateNextButton();
    updateUIWithViewModel(viewModel_);
}

// Can be run again for a new model: it sets the texts and colours, moves Next to the place the
// model asks for, and finishes by working out the state of Next again.
void OVCEnterPasswordRecoveryCodeViewController::updateUIWithViewModel(
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& model) {
    if (!model || !isViewLoaded()) return;
    const auto strings = model->stringsDataSource();
    const auto& colors = *colorViewModel_;
    setTitle(strings ? strings->navigationTitle() : std::string());
    auto next = nextButton.lock();
    if (model->isShowNextOnNavigationBar()) {
        view()->setTintColor(colors.navigationBarTintColor());
        if (auto bar = navigationController() ? navigationController()->navigationBar() : nullptr) {
            bar->setTintColor(colors.navigationBarTintColor());
        }
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); })));
        // A new item is made on each refresh. It starts disabled, and updateNextButton at the end
        // of this method gives it the state that fits the entered code.
        navigationNextItem_ = ui::create<ui::BarButtonItem>();
        navigationNextItem_->setStyle(ui::BarButtonItemStyle::Plain);
        navigationNextItem_->setTitle(strings ? strings->nextButtonTitle() : std::string());
        navigationNextItem_->setAccessibilityIdentifier("groupedCode.navigationNext");
        navigationNextItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { nextButtonClick(); }));
        navigationNextItem_->setEnabled(false);
        navigationItem()->setRightBarButtonItem(navigationNextItem_);
        if (next) next->setHidden(true);
    } else {
        // Dropping the pointer together with the bar item keeps updateNextButton from driving a
        // button that is no longer shown.
        navigationNextItem_.reset();
        navigationItem()->setRightBarButtonItem(nullptr);
        if (next) next->setHidden(false);
    }
    if (next && strings) next->setTitle(strings->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = infoLabel.lock()) {
        v->setText(strings ? strings->infoTitle() : std::string());
        v->setTextColor(colors.titleTextColor());
    }
    if (auto v = textField.lock()) {
        v->setTextColor(colors.titleTextColor());
        v->setKeyboardType(model->keyboardType());
        if (strings) {
            // An absent placeholder leaves the field's current one in place.
            if (auto placeholder = strings->placeholderString()) v->setPlaceholder(*placeholder);
        }
    }
    auto link = resendVerifyCodeButton.lock();
    // The state for a model without a countdown. With one, viewWillAppear and the delegate
    // callback set it from the timer.
    if (link) link->setEnabled(true);
    if (auto box = textPlaceholder.lock()) box->setBackgroundColor(colors.textFieldPlaceholderColor());
    if (link && strings) {
        // The enabled link has two runs, a light lead-in and a regular, darker action part. The
        // disabled title below uses one faded colour throughout, so nothing in it stands out as
        // tappable.
        fnd::AttributedString normal(strings->additionalActionTitle(), linkAttributes(kLight, colors.titleTextColor()));
        normal.appendAttributedString(fnd::AttributedString(
            strings->additionalActionUrlTitle(), linkAttributes(fnd::Font::kWeightRegular, colors.titleActionColor())));
        link->setAttributedTitle(normal, ui::ControlStates::Normal);
        link->setAttributedTitle(
            fnd::AttributedString(strings->additionalActionTitle() + " " + strings->additionalActionUrlTitle(),
                                  linkAttributes(fnd::Font::kWeightRegular, colors.disabledTitleColor())),
            ui::ControlStates::Disabled);
    }
    updateNextButton();
}

void OVCEnterPasswordRecoveryCodeViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    auto timer = resendTimerLabel.lock();
    // Without a countdown the label is hidden and the link keeps the enabled state set by
    // updateUIWithViewModel.
    if (!resendTimerEnabled()) {
        if (timer) timer->setHidden(true);
        return;
    }
    // resendTimerEnabled has already established that viewModel_ is not null.
    const auto manager = viewModel_->deliveryCodeManager();
    if (!manager) {
        if (timer) timer->setHidden(true);
        return;
    }
    // The delegate goes in before forceNotifyTimeLeft, so that the forced update has this screen
    // to go to and the label need not wait for the next tick.
    manager->setUiDelegate(std::dynamic_pointer_cast<OVCDeliveryCodeManagerUIDelegate>(self<fnd::Object>()));
    // The argument is inverted: a running timer gives hide = false, which shows the label and
    // disables the link.
    deliveryCodeManagerHideResendCodeTimerLabel(!manager->isResendTimerActive());
    manager->forceNotifyTimeLeft();
}

void OVCEnterPasswordRecoveryCodeViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Queued rather than called directly, so the keyboard is requested after this appearance
    // callback has returned. The outlet is locked when the block runs, as the view may be gone by
    // then.
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        if (auto field = textField.lock()) field->becomeFirstResponder();
    }));
}

// Places everything by hand from top to bottom, with y as the running offset. The constraints
// serve only as holders of the gap sizes. For a view 375 wide with the default gaps, the
// explanation starts at 64, the box at 148, the link at 206, the timer at 246 and Next at 282.
void OVCEnterPasswordRecoveryCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (AWSTermsAndPolicyBaseViewController::isSmallPhone()) {
        // Set only when they differ: each change asks for another layout pass.
        const fnd::Font small(fnd::Font::kSystemFamilyName, 15, kLight);
        if (auto v = infoLabel.lock(); v && !(v->font() == small)) v->setFont(small);
        const auto tighten = [](const ui::LayoutConstraintPtr& constraint, double value) {
            if (constraint && constraint->constant() != value) constraint->setConstant(value);
        };
        tighten(titleSpaceConstraint, 5);
        tighten(textFieldSpaceConstraint, 5);
        tighten(nextButtonSpaceConstraint, 0);
    }
    const fnd::Rect bounds = view()->bounds();
    // Side margins of 20 until the column reaches 360, then centred: a width of 375 gives 335 at x
    // = 20, and 414 gives 360 at x = 27.
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    double y = 24 + (titleSpaceConstraint ? titleSpaceConstraint->constant() : 0);
    if (auto v = infoLabel.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 60));
        y += 60;
    }
    y += textFieldSpaceConstraint ? textFieldSpaceConstraint->constant() : 0;
    if (auto box = textPlaceholder.lock()) box->setFrame(fnd::Rect(x, y, width, 50));
    // Inset by 12 at the sides and 3 above and below, so the 44-high field sits centred in the
    // 50-high box.
    if (auto field = textField.lock()) field->setFrame(fnd::Rect(x + 12, y + 3, width - 24, 44));
    // The box's 50 plus a gap of 8 before the link.
    y += 58;
    if (auto link = resendVerifyCodeButton.lock()) {
        link->setFrame(fnd::Rect(x, y, width, 40));
        y += 40;
    }
    // The timer's 20 points are reserved even while the label is hidden, so Next does not jump
    // when the countdown starts or ends.
    if (auto timer = resendTimerLabel.lock()) {
        timer->setFrame(fnd::Rect(x, y, width, 20));
        y += 20;
    }
    y += nextButtonSpaceConstraint ? nextButtonSpaceConstraint->constant() : 0;
    if (auto next = nextButton.lock()) next->setFrame(fnd::Rect(x, y, width, 48));
}

// Hands the edit to the formatter through a wrapper around the field, then derives the bare code
// from the field's text.
bool OVCEnterPasswordRecoveryCodeViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                                        const fnd::Range& range,
                                                                                        const std::string& replacement) {
    const auto formatter = viewModel_ ? viewModel_->codeFormatter() : nullptr;
    // For another field, or with no formatter, the edit is allowed and enteredCodeString_ stays as
    // it was.
    if (&field != textField.lock().get() || !formatter) return true;
    OVAEditableTextField editable(field);
    const bool answer = formatter->textField(editable, range, replacement);
    // Reads the text as the formatter left it. A change the field applies by itself after this
    // method returns is not included in the stored code.
    enteredCodeString_ = formatter->codeFromString(field.text());
    updateNextButton();
    return answer;
}

// Return works as Next only for a complete code; otherwise it just ends editing.
bool OVCEnterPasswordRecoveryCodeViewController::textFieldShouldReturn(ui::TextField& field) {
    field.endEditing(true);
    if (isCodeEntered()) {
        updateNextButton();
        nextButtonClick();
    }
    return true;
}

// No model or no formatter counts as not entered, which keeps Next disabled.
bool OVCEnterPasswordRecoveryCodeViewController::isCodeEntered() {
    const auto formatter = viewModel_ ? viewModel_->codeFormatter() : nullptr;
    return formatter && formatter->isCodeValid(enteredCodeString_);
}

// Has to follow every change of enteredCodeString_, of the model or of the navigation item, since
// nothing else recomputes the state. Either control may be absent.
void OVCEnterPasswordRecoveryCodeViewController::updateNextButton() {
    const bool entered = isCodeEntered();
    if (auto next = nextButton.lock()) next->setEnabled(entered);
    if (navigationNextItem_) navigationNextItem_->setEnabled(entered);
}

void OVCEnterPasswordRecoveryCodeViewController::resignField() {
    if (auto field = textField.lock()) field->resignFirstResponder();
}

// Does not check the code itself: taps are held back by the button's enabled state, and Return
// asks isCodeEntered first. Clearing comes after the model's call, because the model is given
// enteredCodeString_. The user is then left with an empty, focused field.
void OVCEnterPasswordRecoveryCodeViewController::nextButtonClick() {
    resignField();
    // The model may replace this screen's model or leave the flow: keep it for the call.
    if (auto model = viewModel_) model->nextWithCode(enteredCodeString_);
    clearCodeTextFieldAndSetFirstResponder();
}

// Whatever was typed so far is dropped once the model has performed the link's action.
void OVCEnterPasswordRecoveryCodeViewController::resendButtonDidPress() {
    resignField();
    if (auto model = viewModel_) model->actionPerform();
    clearCodeTextFieldAndSetFirstResponder();
}

void OVCEnterPasswordRecoveryCodeViewController::backButtonClick() {
    resignField();
    if (auto model = viewModel_) model->backClick();
}

// Empties the string along with the field, because otherwise the string changes only in the edit
// callback and would keep the old code.
void OVCEnterPasswordRecoveryCodeViewController::clearCodeTextFieldAndSetFirstResponder() {
    enteredCodeString_.clear();
    if (auto field = textField.lock()) {
        field->setText("");
        field->becomeFirstResponder();
    }
    updateNextButton();
}

// One flag drives both views in opposite ways: hide = true removes the countdown and enables the
// link, while false shows the countdown and blocks another request.
void OVCEnterPasswordRecoveryCodeViewController::deliveryCodeManagerHideResendCodeTimerLabel(bool hide) {
    if (!resendTimerEnabled()) return;
    if (auto timer = resendTimerLabel.lock()) timer->setHidden(hide);
    if (auto link = resendVerifyCodeButton.lock()) link->setEnabled(hide);
}

void OVCEnterPasswordRecoveryCodeViewController::deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) {
    if (!resendTimerEnabled()) return;
    if (auto timer = resendTimerLabel.lock()) timer->setText(text);
}

// This and the three methods below pass the page model's activity and alert requests to the shared
// helpers, with this screen as the one to show them on.
void OVCEnterPasswordRecoveryCodeViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCEnterPasswordRecoveryCodeViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCEnterPasswordRecoveryCodeViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCEnterPasswordRecoveryCodeViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
