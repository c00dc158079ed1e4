/*
 * Builds and runs the screen where a verification code is typed. The registered layout creates the
 * views and hands them to the controller as weak references; frames are then computed by hand,
 * with constraints serving only as stored numbers. Edits pass through the code formatter, and the
 * code it extracts decides whether the confirm button shows. Presses go to the view model, and the
 * model and the countdown manager call back to switch the wait state, clear the field or update
 * the countdown. The font is fitted before the first layout pass and stays fixed once the user
 * edits the code.
 */
#include "app/features/account/verification/OVCVerifyCodeViewController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

constexpr int kLight = 300;
// The platform's number pad.
constexpr int64_t kNumberPad = 4;

// Makes a constraint with no second item, which is just a number tied to a view. It is not added
// to the view here, so the caller must keep the pointer: the controller's constraints_ owns them
// and its named members only refer to them weakly.
ui::LayoutConstraintPtr constant(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute, double value) {
    return ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, value);
}

// A constraint that is gone reads as 0, so a frame computed from it shrinks or moves up instead of
// failing.
double valueOf(const std::weak_ptr<ui::LayoutConstraint>& weak) {
    auto c = weak.lock();
    return c ? c->constant() : 0.0;
}

// Equal values are not written again, because viewDidLayoutSubviews calls this on each pass and a
// real change can ask for another pass.
void setValue(const std::weak_ptr<ui::LayoutConstraint>& weak, double value) {
    auto c = weak.lock();
    if (c && c->constant() != value) c->setConstant(value);
}

// Black stands in when the theme gives no tint.
cg::Color tint() { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }

fnd::TextAttributes linkAttributes(int weight, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font(fnd::Font::kSystemFamilyName, 14, weight);
    attributes.foregroundColor = color.rgba();
    attributes.paragraphStyle = fnd::ParagraphStyle();
    attributes.paragraphStyle->alignment = fnd::TextAlignment::Center;
    return attributes;
}

// The layout's constants by device and the main screen's longer side; the starting font size.
struct Metrics {
    // When false, the constraints keep the numbers registerLayout gave them and only fontSize is
    // used from the row.
    bool changes;
    double infoTop, placeholderTop, placeholderHeight, buttonWidth, buttonHeight, fontSize;
};

// The longer side is used so that turning the device picks the same row. The sizes are compared
// exactly: a 375 by 667 phone gets the first row and starts at 26 points, while a 390 by 844 phone
// matches none, keeps the registered constants and starts at 20. A tablet takes the first row
// whatever its size.
Metrics metricsForDevice() {
    const bool pad = ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad;
    const fnd::Rect bounds = UIScreenExtension::customMainScreen()->bounds();
    const double longer = std::max(bounds.width(), bounds.height());
    if (pad || longer == 736 || longer == 667) return {true, 70, 21, 71, 200, 35, 26};
    if (longer == 568) return {true, 20, 21, 65, 200, 35, 24};
    if (longer < 568) return {true, 20, 20, 50, 200, 30, 20};
    return {false, 0, 0, 0, 0, 0, 20};
}

}  // namespace

OVCVerifyCodeViewController::OVCVerifyCodeViewController()
    : codeFormatter_(OVCodeFormatter::сonfirmationCodeFormatter()) {}

// Makes two entries: the builder of the view tree, under the class name, and the factory that
// creates the controller, under "AWS/OVCVerifyCodeViewController". The builder fills in the
// controller's view and constraint references, which the other methods lock and check before use.
void OVCVerifyCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCVerifyCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Puts a view straight into the root and names it with the "verifyCode." prefix. The
        // holders pass null and stay unnamed; the controls inside them are named by hand.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("verifyCode.") + id);
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        auto box = add(context.make<ui::View>(), "box");
        auto field = add(context.make<ui::TextField>(), "field");
        auto done = add(context.make<ui::Button>(), "done");
        // The resend control's title changes when the countdown ends, and the countdown label's
        // text each second: each sits in a holder that takes the layout requests those changes
        // bring (the screen places both and never reads their sizes).
        auto resendHolder = add(context.make<ui::View>(), nullptr);
        auto resend = context.make<ui::Button>();
        resend->setAccessibilityIdentifier("verifyCode.resend");
        resendHolder->addSubview(resend);
        auto timerHolder = add(context.make<ui::View>(), nullptr);
        auto timer = context.make<ui::Label>();
        timer->setAccessibilityIdentifier("verifyCode.timer");
        timerHolder->addSubview(timer);
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "indicator");
        auto waiting = add(context.make<ui::Label>(), "waiting");
        // The screen opens with no code typed and no wait running, so the confirm button and the
        // wait line start hidden.
        done->setHidden(true);
        waiting->setHidden(true);
        indicator->setHidesWhenStopped(true);
        if (owner) {
            owner->infoLabel = info;
            owner->textPlaceholder = box;
            owner->textField = field;
            owner->doneButton = done;
            owner->resendVerifyCodeButton = resend;
            owner->resendHolder_ = resendHolder;
            owner->resendTimerLabel = timer;
            owner->timerHolder_ = timerHolder;
            owner->indicatorView = indicator;
            owner->waitingLabel = waiting;
            // These numbers matter on devices whose metrics row changes nothing: there the frames
            // use them as they stand. The field's width of 200 lasts only until the first font
            // fitting, and no method here replaces the indicator's 30.
            owner->constraints_ = {constant(field, ui::LayoutAttribute::Width, 200),
                                   constant(info, ui::LayoutAttribute::Top, 70),
                                   constant(box, ui::LayoutAttribute::Top, 21),
                                   constant(box, ui::LayoutAttribute::Height, 71),
                                   constant(done, ui::LayoutAttribute::Top, 21),
                                   constant(done, ui::LayoutAttribute::Height, 35),
                                   constant(done, ui::LayoutAttribute::Width, 200),
                                   constant(indicator, ui::LayoutAttribute::Top, 30)};
            // The indexes follow the order of the list above, so an entry added or moved there has
            // to be matched here.
            owner->codeWidthConstraint = owner->constraints_[0];
            owner->infoTopConstraint = owner->constraints_[1];
            owner->placeholderTopConstraint = owner->constraints_[2];
            owner->placeholderHeightConstraint = owner->constraints_[3];
            owner->buttonTopConstraint = owner->constraints_[4];
            owner->buttonHeightConstraint = owner->constraints_[5];
            owner->buttonWidthConstraint = owner->constraints_[6];
            owner->indicatorTopContraint = owner->constraints_[7];
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCVerifyCodeViewController>(); });
}

std::string OVCVerifyCodeViewController::closeButtonTitleKey() const {
    auto navigation = navigationController();
    // Presented as a sheet (not a popover): the flow's own navigation controller.
    if (navigation && navigation->presentingViewController() &&
        navigation->modalPresentationStyle() != ui::ModalPresentationStyle::Popover)
        return "CloseButtonTitle";
    // Reached with no navigation controller, with one that nothing presented, and in a popover.
    return "GetMacVersionSkipButton";
}

// Sets the look, the input rules and the actions. The words come from relabel, which passes over
// the close item until it has been made here.
void OVCVerifyCodeViewController::viewDidLoad() {
    setNeedApplyTitleTextAttributesTheme(true);
    BaseScreen::viewDidLoad();
    const cg::Color color = tint();
    if (auto v = waitingLabel.lock()) {
        v->setFont(UIFontOrvane::titleCellFont());
        v->setTextColor(color);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = indicatorView.lock()) v->setColor(color);
    if (auto v = textPlaceholder.lock()) {
        v->setBackgroundColor(color.colorWithAlphaComponent(0.1));
        v->layer()->setCornerRadius(4);
    }
    if (auto v = textField.lock()) {
        v->setPlaceholder(kCodeMask);
        v->setTextColor(color);
        // The field is about as wide as the widest code, and its text starts at the leading edge
        // instead of the centre, so digits already typed don't shift as more arrive.
        v->setTextAlignment(view()->effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft
                                ? fnd::TextAlignment::Right
                                : fnd::TextAlignment::Left);
        v->setKeyboardType(kNumberPad);
        // The controller must be the field's delegate: edits reach the formatter through it, and
        // without them enterCodeString_ would stay empty and the confirm button hidden.
        v->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    closeItem_ = ui::create<ui::BarButtonItem>();
    closeItem_->setStyle(ui::BarButtonItemStyle::Plain);
    closeItem_->setAccessibilityIdentifier("verifyCode.close");
    closeItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
    navigationItem()->setRightBarButtonItem(closeItem_);
    if (auto v = infoLabel.lock()) {
        v->setTextColor(color);
        v->setFont(UIFontOrvane::titleCellFont());
        v->setNumberOfLines(0);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto v = doneButton.lock()) {
        v->titleLabel()->setFont(UIFontOrvane::titleCellFont());
        v->layer()->setCornerRadius(2.5);
        v->setClipsToBounds(true);
        v->setBackgroundColor(UIColorOrvane::neutralValueColor());
        v->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { doneButtonClick(); });
    }
    if (auto v = resendVerifyCodeButton.lock()) {
        v->setTintColor(color);
        v->setHidden(false);
        // Zero lifts the limit on lines, so a long translation can wrap within the control.
        v->titleLabel()->setNumberOfLines(0);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { resendButtonDidPress(); });
    }
    if (auto v = resendTimerLabel.lock()) {
        v->setTextColor(UIColorOrvane::budgetLightTextColor());
        v->setTintColor(color);
        v->setTextAlignment(fnd::TextAlignment::Center);
    }
    auto navigation = navigationController();
    // A popover has its own background colour; elsewhere white stands in when the theme gives
    // none.
    const bool popover = navigation && navigation->modalPresentationStyle() == ui::ModalPresentationStyle::Popover;
    view()->setBackgroundColor(popover ? UIColorOrvane::popoverColor()
                                       : UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
}

// Works with parts still absent: without a model the title is left alone and the explanation is
// emptied, and a control that is gone is skipped.
void OVCVerifyCodeViewController::relabel() {
    if (viewModel_) setTitle(viewModel_->title());
    if (closeItem_) closeItem_->setTitle(localizedText(closeButtonTitleKey()));
    if (auto v = infoLabel.lock()) v->setText(viewModel_ ? viewModel_->info() : std::string());
    if (auto v = waitingLabel.lock()) v->setText(localizedText("WaitMessage"));
    if (auto v = doneButton.lock()) v->setTitle(localizedText("AWSEmailConfirm"), ui::ControlStates::Normal);
    if (auto v = resendVerifyCodeButton.lock()) {
        const cg::Color color = tint();
        const std::string first = localizedText("AWSSecurityCodeResendButtonTitle1");
        const std::string second = localizedText("AWSSecurityCodeResendButtonTitle2");
        // The enabled title is two runs in one string, a light one at 0.4 of the tint and a
        // regular one at 0.6. They are joined directly, so only the texts themselves can put a
        // space between them.
        fnd::AttributedString normal(first, linkAttributes(kLight, color.colorWithAlphaComponent(0.4)));
        normal.appendAttributedString(
            fnd::AttributedString(second, linkAttributes(fnd::Font::kWeightRegular, color.colorWithAlphaComponent(0.6))));
        v->setAttributedTitle(normal, ui::ControlStates::Normal);
        // Seen while the countdown runs, when the control is disabled: both parts in one style,
        // joined by the localized format.
        v->setAttributedTitle(fnd::AttributedString(formatLocalized("%@ %@", {first, second}),
                                                    linkAttributes(fnd::Font::kWeightRegular,
                                                                   UIColorOrvane::budgetLightTextColor())),
                              ui::ControlStates::Disabled);
    }
}

// False without a model or a manager, which keeps the countdown label hidden.
bool OVCVerifyCodeViewController::isResendTimerActive() const {
    const auto manager = viewModel_ ? viewModel_->deliveryCodeManager() : nullptr;
    return manager && manager->isResendTimerActive();
}

void OVCVerifyCodeViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // The title key depends on how the stack was shown, known only now; the bar lays the item
    // out again only when that changed the title relabel gave it.
    if (closeItem_) {
        std::string title = localizedText(closeButtonTitleKey());
        if (closeItem_->title() != title) closeItem_->setTitle(std::move(title));
    }
    // Set before the model starts, so that a countdown begun by the start can still show the label
    // through the delegate call.
    if (auto v = resendTimerLabel.lock()) v->setHidden(!isResendTimerActive());
    // The local copy keeps the model alive for the whole call even if viewModel_ is replaced
    // meanwhile; the button handlers do the same.
    if (auto model = viewModel_) model->start();
    // Fitted before the first layout pass: a font given during the pass changes the field's
    // size, which asks the whole screen for another pass. The screen takes its navigation
    // stack's width, known now; its own is still the layout's until the pass places it.
    const auto navigation = navigationController();
    fitCodeFont(boxWidthFor((navigation ? navigation->view() : view())->bounds().width()));
}

void OVCVerifyCodeViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    const auto focus = [this] {
        if (auto field = textField.lock()) field->becomeFirstResponder();
    };
    // On a tablet the focus waits for a later turn of the main queue, elsewhere it is taken at
    // once. The queued block holds a bare `this`, hence the guard from connections().
    if (ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad) {
        fnd::DispatchQueue::main().async(connections().guarded(focus));
    } else {
        focus();
    }
}

// Places the whole screen from top to bottom. The constants are brought up to date first and the
// font is fitted next, because the frames below read the numbers both steps leave in the
// constraints.
void OVCVerifyCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const Metrics metrics = metricsForDevice();
    if (metrics.changes) {
        setValue(infoTopConstraint, metrics.infoTop);
        setValue(placeholderTopConstraint, metrics.placeholderTop);
        setValue(placeholderHeightConstraint, metrics.placeholderHeight);
        setValue(buttonWidthConstraint, metrics.buttonWidth);
        setValue(buttonHeightConstraint, metrics.buttonHeight);
    }
    // The gap above the button copies the gap above the box, so this must follow the block that
    // may have changed it.
    setValue(buttonTopConstraint, valueOf(placeholderTopConstraint));

    const fnd::Rect bounds = view()->bounds();
    // The form keeps 20 points on each side until it reaches 360: a view 375 wide gives 335 at x
    // 20, one 768 wide gives 360 at x 204.
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    const double boxWidth = boxWidthFor(bounds.width());
    const double boxX = (bounds.width() - boxWidth) / 2;
    fitCodeFont(boxWidth);
    if (auto v = infoLabel.lock()) {
        const fnd::Font font = UIFontOrvane::titleCellFont();
        // Compared first, since giving a font during the pass can ask for another one.
        if (!(v->font() == font)) v->setFont(font);
    }
    // `y` runs down the screen as the views are placed. On a 375 by 667 phone with no top inset,
    // the explanation is at 70, the box at 70 + 60 + 21 = 151, the button at 151 + 71 + 21 = 243,
    // the resend control at 243 + 35 + 16 = 294 and the countdown at 334.
    double y = view()->safeAreaInsets().top + valueOf(infoTopConstraint);
    if (auto v = infoLabel.lock()) {
        v->setFrame(fnd::Rect(x, y, width, 60));
        y += 60;
    }
    // Placed before `y` moves on to the box, so its constant counts from the bottom of the
    // explanation.
    if (auto v = indicatorView.lock()) v->setFrame(fnd::Rect((bounds.width() - 37) / 2, y + valueOf(indicatorTopContraint), 37, 37));
    y += valueOf(placeholderTopConstraint);
    const double boxHeight = valueOf(placeholderHeightConstraint);
    if (auto v = textPlaceholder.lock()) v->setFrame(fnd::Rect(boxX, y, boxWidth, boxHeight));
    // Shares the box's area, which works because startActivity hides the box and the field while
    // this line shows.
    if (auto v = waitingLabel.lock()) v->setFrame(fnd::Rect(x, y + boxHeight / 2, width, 24));
    if (auto v = textField.lock()) {
        // The cap matters when the code is too wide even at the smallest font: the field then
        // stops at the edges of the box.
        const double fieldWidth = std::min(valueOf(codeWidthConstraint), boxWidth);
        v->setFrame(fnd::Rect((bounds.width() - fieldWidth) / 2, y, fieldWidth, boxHeight));
    }
    y += boxHeight + valueOf(buttonTopConstraint);
    const double buttonWidth = valueOf(buttonWidthConstraint);
    const double buttonHeight = valueOf(buttonHeightConstraint);
    if (auto v = doneButton.lock()) v->setFrame(fnd::Rect((bounds.width() - buttonWidth) / 2, y, buttonWidth, buttonHeight));
    y += buttonHeight + 16;
    if (auto holder = resendHolder_.lock()) holder->setFrame(fnd::Rect(x, y, width, 40));
    // Coordinates inside the holder, so the origin is zero; the holder carries the place on the
    // screen. The countdown label below is placed the same way.
    if (auto v = resendVerifyCodeButton.lock()) v->setFrame(fnd::Rect(0, 0, width, 40));
    y += 40;
    if (auto holder = timerHolder_.lock()) holder->setFrame(fnd::Rect(x, y, width, 20));
    if (auto v = resendTimerLabel.lock()) v->setFrame(fnd::Rect(0, 0, width, 20));
}

double OVCVerifyCodeViewController::boxWidthFor(double viewWidth) {
    // The 280 limit decides for views 320 wide or more; a view 300 wide gives 260.
    return std::min(std::min(viewWidth - 40, 360.0), 280.0);
}

void OVCVerifyCodeViewController::fitCodeFont(double boxWidth) {
    // The first edit ends the fitting, so the digits don't change size under the user when the
    // view's width changes later.
    if (codeEntering_) return;
    // The size is found first and applied once: each change of the field's font or width asks
    // for another layout pass. It depends on the box's width and the starting size alone, so a
    // pass with both unchanged (a countdown tick, the pass after appearing) keeps the last one.
    const double startSize = metricsForDevice().fontSize;
    // Exact comparison of the doubles is enough: an unchanged screen yields the same values from
    // the same arithmetic.
    if (!fitted_ || fitted_->boxWidth != boxWidth || fitted_->startSize != startSize) {
        // Goes down one point at a time. If 26 needed 290 points and 25 needed 279, a box of 280
        // would get 25. At kMinimumCodeFontSize the loop stops whether or not the code fits.
        double size = startSize;
        while (codeWidthForSize(size) > boxWidth && size > kMinimumCodeFontSize) size -= 1;
        fitted_ = FittedFont{boxWidth, startSize, size};
    }
    // Called on a kept result too; it returns at once when that size is already applied.
    updateCodeWidthWithSize(fitted_->size);
}

double OVCVerifyCodeViewController::codeWidthForSize(double size) {
    // The same text at a few sizes: kept per measurer (main thread only, as the screen is).
    static std::shared_ptr<const fnd::TextMeasurer> keptFor;
    // Doubles serve as keys because the fitting asks for a starting size less whole points, so the
    // same sizes come back exactly.
    static std::map<double, double> kept;
    const auto measurer = fnd::TextMeasurer::shared();
    // Widths from another measurer don't hold, so a change of measurer empties the map. Keeping a
    // shared pointer to the old one also stops a new measurer from appearing at the same address
    // and passing for it.
    if (measurer != keptFor) {
        keptFor = measurer;
        kept.clear();
    }
    if (const auto found = kept.find(size); found != kept.end()) return found->second;
    const fnd::Font font = UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(size));
    const double measured = measurer->widthOfString(kWidestCode, font);
    // Halves round up here: 231.5 gives 232, and 242 with the extra 10. Narrowing to float comes
    // first and can settle a near half, as 231.4999999 becomes 231.5 and so also gives 232.
    const double width = std::lround(static_cast<float>(measured)) + 10.0;
    kept.emplace(size, width);
    return width;
}

void OVCVerifyCodeViewController::updateCodeWidthWithSize(double size) {
    // Repeated passes with the same size end here, before a font is made or the field is touched.
    if (appliedCodeSize_ == size) return;
    const fnd::Font font = UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(size));
    if (auto v = textField.lock(); v && !(v->font() == font)) v->setFont(font);
    // Only the stored number changes; the field takes its new width when viewDidLayoutSubviews
    // sets its frame.
    setValue(codeWidthConstraint, codeWidthForSize(size));
    appliedCodeSize_ = size;
}

// Judges the extracted code, not the masked text with its dashes.
bool OVCVerifyCodeViewController::isCodeEntered() const { return codeFormatter_->isCodeValid(enterCodeString_); }

void OVCVerifyCodeViewController::updateDoneButton() {
    if (auto v = doneButton.lock()) v->setHidden(!isCodeEntered());
}

bool OVCVerifyCodeViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                         const fnd::Range& range,
                                                                         const std::string& replacement) {
    // Another field's edits are let through and don't touch the code.
    if (&field != textField.lock().get()) return true;
    // Set before the formatter decides, so even an edit it refuses ends the font fitting.
    codeEntering_ = true;
    OVAEditableTextField editable(field);
    const bool answer = codeFormatter_->textField(editable, range, replacement);
    // Read after the formatter has handled the field, so whatever it wrote there is counted; the
    // button then follows the new code.
    enterCodeString_ = codeFormatter_->codeFromString(field.text());
    updateDoneButton();
    return answer;
}

// Return always ends editing but confirms only a complete code. The check belongs here because
// doneButtonClick makes none.
bool OVCVerifyCodeViewController::textFieldShouldReturn(ui::TextField&) {
    view()->endEditing(true);
    if (isCodeEntered()) doneButtonClick();
    return true;
}

void OVCVerifyCodeViewController::closeButtonClick() {
    if (auto model = viewModel_) model->closeButtonDidPress();
}

// Passes on the code as it stands and leaves completeness to its callers: the button shows only
// for a valid code, and Return checks first. The keyboard is dismissed before the model starts its
// work.
void OVCVerifyCodeViewController::doneButtonClick() {
    if (auto field = textField.lock()) field->resignFirstResponder();
    if (auto model = viewModel_) model->verifyCode(enterCodeString_);
}

void OVCVerifyCodeViewController::resendButtonDidPress() {
    if (auto model = viewModel_) model->resendCode();
}

// Swaps the form for the wait line and the indicator. Views are only hidden, so the typed text and
// the resend control's enabled state last through the wait.
void OVCVerifyCodeViewController::startActivity() {
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             infoLabel.lock(), textPlaceholder.lock(), textField.lock(), doneButton.lock(),
             resendVerifyCodeButton.lock(), resendTimerLabel.lock()}) {
        if (v) v->setHidden(true);
    }
    if (auto v = waitingLabel.lock()) v->setHidden(false);
    if (auto v = indicatorView.lock()) {
        v->setHidden(false);
        v->startAnimating();
    }
}

// Not a plain reversal of startActivity: the confirm button and the countdown label are decided
// afresh, since the countdown may have ended during the wait and an incomplete code must not bring
// the button back.
void OVCVerifyCodeViewController::stopActivity() {
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             infoLabel.lock(), textPlaceholder.lock(), textField.lock(), resendVerifyCodeButton.lock()}) {
        if (v) v->setHidden(false);
    }
    updateDoneButton();
    if (auto v = waitingLabel.lock()) v->setHidden(true);
    if (auto v = resendTimerLabel.lock()) v->setHidden(!isResendTimerActive());
    if (auto v = indicatorView.lock()) {
        v->stopAnimating();
        v->setHidden(true);
    }
}

// This and the next two methods pass the controller itself to the shared delegate helpers, which
// do the showing.
void OVCVerifyCodeViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCVerifyCodeViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

void OVCVerifyCodeViewController::baseViewModelUIDelegateShowDialog(const std::string& title,
                                                                    const std::string& okButtonTitle,
                                                                    const std::string& cancelButtonTitle,
                                                                    std::function<void()> okBlock,
                                                                    std::function<void()> cancelBlock) {
    UIViewControllerBaseViewModelUIDelegate::showDialog(*this, title, okButtonTitle, cancelButtonTitle,
                                                        std::move(okBlock), std::move(cancelBlock));
}

void OVCVerifyCodeViewController::verifyCodeViewModelUIDelegateClearCodeTextField() {
    if (auto field = textField.lock()) {
        field->setText("");
        field->becomeFirstResponder();
    }
    if (auto v = doneButton.lock()) v->setHidden(true);
}

// One flag drives both controls in opposite ways. False shows the countdown and disables
// resending, which brings up the disabled title set in relabel; true hides the countdown and
// enables resending.
void OVCVerifyCodeViewController::deliveryCodeManagerHideResendCodeTimerLabel(bool hide) {
    if (auto v = resendTimerLabel.lock()) v->setHidden(hide);
    if (auto v = resendVerifyCodeButton.lock()) v->setEnabled(hide);
}

// Changes the words only; whether the label shows is decided elsewhere, so a tick doesn't reveal
// it during a wait.
void OVCVerifyCodeViewController::deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) {
    if (auto v = resendTimerLabel.lock()) v->setText(text);
}

}  // namespace orv
