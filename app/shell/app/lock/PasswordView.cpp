/*
 * Builds and runs the password entry: a layout function creates the subviews, awakeFromNib styles
 * them and connects the field, the keypad and the keyboard notification, and layoutSubviews places
 * them. Changes from the keypad's handler and from the text field's delegate meet in
 * textDidChanged, which updates what is shown. Finished entries leave through validatePasscode.
 * The view refers to its subviews weakly and owns the keypad, which sits in a separate host view
 * while shown. The layout must be registered before loadFromNib can build a view, and a host must
 * be set before the keypad can slide in.
 */
#include "app/shell/app/lock/PasswordView.h"

#include <cmath>

#include "app/shell/app/lock/PasscodeKeyboard.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Screen.h"

namespace orv {
namespace {

constexpr double kShowKeypadDuration = 0.25;
// The hiding time as the single-precision value it was given in.
constexpr double kHideKeypadDuration = static_cast<double>(0.24f);
constexpr double kPadKeypadHeight = 216;

fnd::Font passwordDigitFont() {
    return fnd::Font("AvenirNext-Regular", 33);
}

}  // namespace

// Builds the "PasswordView" layout: the digit strip with its four places, the band behind the
// free field, the free field and the OK button.
struct PasswordViewLayout {
    // The order of the addSubview calls sets the stacking: the band lies at the back, the free
    // field above it and the digit strip on top. The view keeps weak references only, so the parts
    // live as long as the view tree holds them. The frame given here is provisional, since
    // layoutSubviews places the parts from the actual bounds.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto view = context.make<PasswordView>(fnd::Rect(0, 0, 290, 46));
        auto overlay = context.make<ui::View>(view->bounds());
        overlay->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleHeight);
        view->addSubview(overlay);
        view->overlayView_ = overlay;

        auto field = context.make<ui::TextField>();
        field->setAccessibilityIdentifier("auth.password.field");
        view->addSubview(field);
        view->passcodeTextField_ = field;

        auto ok = context.make<ui::Button>();
        ok->setAccessibilityIdentifier("auth.password.ok");
        ok->setTitle(std::string("OK"), ui::ControlStates::Normal);
        // The button is held by the view's own tree, so a strong capture in its action would form
        // a cycle and keep the view alive.
        std::weak_ptr<PasswordView> weakView = view;
        ok->addAction(ui::ControlEvent::TouchUpInside, [weakView] {
            if (auto owner = weakView.lock()) {
                owner->okButtonClic();
            }
        });
        // The button goes into the band, not into the view itself, so hiding the band in simple
        // mode hides the button with it.
        overlay->addSubview(ok);
        view->okButton_ = ok;

        auto strip = context.make<ui::View>();
        view->addSubview(strip);
        view->backDigitView_ = strip;
        for (size_t i = 0; i < view->digits_.size(); ++i) {
            auto digit = context.make<ui::TextField>();
            digit->setAccessibilityIdentifier("auth.digit." + std::to_string(i + 1));
            strip->addSubview(digit);
            view->digits_[i] = digit;
        }
        return {view};
    }
};

// The keypad may still be a subview of the host, which can outlive this view. It is therefore cut
// off from its handler and taken out of the host here, and the notification observer is removed.
PasswordView::~PasswordView() {
    if (keyboardObservation_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(keyboardObservation_);
    }
    if (keyboard_) {
        keyboard_->setChangeHandler(nullptr);
        keyboard_->removeFromSuperview();
    }
}

std::shared_ptr<PasswordView> PasswordView::loadFromNib() {
    return ui::Layouts::firstOfClass<PasswordView>(kClassName);
}

void PasswordView::registerLayout() {
    ui::Layouts::add(kClassName, &PasswordViewLayout::build);
}

// Falls back to black when the theme supplies no tint colour.
cg::Color PasswordView::entryTint() const {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

void PasswordView::awakeFromNib() {
    ui::View::awakeFromNib();
    UIViewThemeTarget::addThemeTarget(*this);
    const cg::Color tint = entryTint();
    for (const auto& weakDigit : digits_) {
        auto digit = weakDigit.lock();
        digit->setText(kDigitPlaceholder);
        digit->setFont(passwordDigitFont());
        digit->setTextAlignment(fnd::TextAlignment::Center);
        // The places only display the entry; without this a tap could focus one of them and bring
        // up the system keyboard.
        digit->setUserInteractionEnabled(false);
        digit->setTextColor(tint);
    }
    auto overlay = complexPasscodeOverlayView();
    overlay->setBackgroundColor(tint.colorWithAlphaComponent(0.5));
    auto ok = OKButton();
    ok->titleLabel()->setFont(
        fnd::Font("AvenirNext-Regular", ui::Environment::current().isPad() ? 22.5 : 15));
    ok->setTitleColor(cg::Color::black(), ui::ControlStates::Highlighted);
    // The button starts hidden because the field is empty; textDidChanged shows it once there is
    // text.
    ok->setHidden(true);
    auto field = passcodeTextField();
    field->setSecureTextEntry(true);
    field->setTextColor(tint);
    field->setDelegate(self<PasswordView>());
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        field->setTextAlignment(fnd::TextAlignment::Right);
    }
    keyboard_ = PasscodeKeyboard::loadFromNib();
    // With no host set yet, the frame is computed against a host height of 0 and lies above the
    // origin. layoutSubviews computes it again as long as the keypad is not visible.
    keyboard_->setFrame(keyboardFrame());
    std::weak_ptr<PasswordView> weakSelf = self<PasswordView>();
    // The keypad is owned by this view, so its handler holds the view weakly to avoid a cycle. The
    // answer of textDidChanged is dropped here; it matters only to the text field's delegate.
    keyboard_->setChangeHandler([weakSelf](const std::string& text) {
        if (auto owner = weakSelf.lock()) {
            owner->textDidChanged(text);
        }
    });
    setSecureTextEntry(false);
    keyboardObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardDidHideNotification, [weakSelf](const fnd::Notification&) {
            if (auto owner = weakSelf.lock()) {
                owner->keyboardDidHide();
            }
        });
}

void PasswordView::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect bounds = this->bounds();
    auto strip = backDigitView();
    strip->setFrame(fnd::Rect(std::round((bounds.width() - kDigitStripWidth) / 2), 0,
                              kDigitStripWidth, bounds.height()));
    // The four places share the strip with equal gaps: (170 - 4 * 35) / 3 = 10, so they start at
    // 0, 45, 90 and 135.
    const double spacing = (kDigitStripWidth - 4 * kDigitWidth) / 3;
    for (size_t i = 0; i < digits_.size(); ++i) {
        digits_[i].lock()->setFrame(fnd::Rect(static_cast<double>(i) * (kDigitWidth + spacing), 0,
                                              kDigitWidth, bounds.height()));
    }
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);
    auto ok = OKButton();
    ok->setFrame(fnd::Rect(rightToLeft ? 0 : bounds.width() - kOKButtonWidth, 0, kOKButtonWidth,
                           bounds.height()));
    // The margins are read from the strip's and the button's frames, so this must follow the lines
    // that set both and come before the field's frame, which uses the margins.
    updateViewConstraints();
    passcodeTextField()->setFrame(
        fnd::Rect(leftMargin_, 0, std::max(0.0, bounds.width() - leftMargin_ - rightMargin_),
                  bounds.height()));
    // A visible keypad is left alone, because showCustomKeyboard and its animation control its
    // frame then.
    if (keyboard_ && !keyboard_->isVisible()) {
        keyboard_->setFrame(keyboardFrame());
        keyboard_->layoutIfNeeded();
    }
}

// Derives the field's side margins from the current mode and frames. For a free entry 345 wide,
// left to right, the button starts at 285, so the right margin is 345 - 285 + 5 = 65 and the field
// runs from 15 to 280. In simple mode the strip starts at round(87.5) = 88, which gives margins of
// 88 and 87.
void PasswordView::updateViewConstraints() {
    const double width = bounds().width();
    if (isSimple_) {
        auto strip = backDigitView()->frame();
        leftMargin_ = strip.origin.x;
        rightMargin_ = width - (strip.origin.x + strip.width());
        return;
    }
    auto ok = OKButton()->frame();
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        rightMargin_ = 15;
        leftMargin_ = ok.width() + 5;
    } else {
        leftMargin_ = 15;
        rightMargin_ = width - ok.origin.x + 5;
    }
}

// Sets again the tint-dependent colours that awakeFromNib set first; a new part that uses the tint
// has to be added in both places.
void PasswordView::applyTheme() {
    const cg::Color tint = entryTint();
    for (const auto& digit : digits_) {
        digit.lock()->setTextColor(tint);
    }
    passcodeTextField()->setTextColor(tint);
    complexPasscodeOverlayView()->setBackgroundColor(tint.colorWithAlphaComponent(0.5));
}

// MARK: state

void PasswordView::setViewForKeyboard(const std::shared_ptr<ui::View>& host) {
    // Setting a different host moves nothing yet: the keypad changes its parent at the next
    // showCustomKeyboard.
    if (!host && keyboard_) {
        keyboard_->removeFromSuperview();
    }
    viewForKeyboard_ = host;
}

// Switches which parts are visible but moves no focus and shows no keyboard; beginEditing does
// that for the mode set here.
void PasswordView::setIsSimple(bool simple) {
    isSimple_ = simple;
    backDigitView()->setHidden(!simple);
    complexPasscodeOverlayView()->setHidden(simple);
    auto field = passcodeTextField();
    field->setHidden(simple);
    field->setKeyboardType(simple ? kKeyboardTypeNumberPad : kKeyboardTypeASCIICapable);
    // The margins depend on the mode, so layout is forced at once and leftConstraint and
    // rightConstraint are current when this returns.
    setNeedsLayout();
    layoutIfNeeded();
    updateViewConstraints();
}

void PasswordView::setSecureTextEntry(bool secure) {
    secureTextEntry_ = secure;
    for (const auto& digit : digits_) {
        digit.lock()->setSecureTextEntry(secure);
    }
}

// MARK: input

void PasswordView::beginEditing() {
    if (isSimple_) {
        showCustomKeyboard();
        return;
    }
    // The keypad is asked not to pass on the focus, since the next line focuses the field directly
    // without waiting for the slide to end.
    hideCustomKeyboard(false);
    passcodeTextField()->becomeFirstResponder();
}

void PasswordView::endEdinting() {
    passcodeTextField()->resignFirstResponder();
    hideCustomKeyboard(false);
}

// Clears the input of both modes, whichever is active, and leaves the mode and the handlers as
// they are.
void PasswordView::resetTextFields() {
    OKButton()->setHidden(true);
    passcodeTextField()->setText("");
    setSecureTextEntry(false);
    if (keyboard_) {
        keyboard_->clearText();
    }
}

// On a pad the keypad spans the host at a fixed height. Otherwise it takes the screen's width, and
// the bottom safe area is added to its height: 375 wide with an inset of 34 gives round(258.75) +
// 34 = 293, and 320 wide without an inset gives 240. Without a host the bottom edge counts as 0.
fnd::Rect PasswordView::keyboardFrame() const {
    auto host = viewForKeyboard();
    const double hostWidth = host ? host->bounds().width() : bounds().width();
    const double hostHeight = host ? host->bounds().height() : 0;
    double width = 0;
    double height = 0;
    if (ui::Environment::current().isPad()) {
        width = hostWidth;
        height = kPadKeypadHeight;
    } else {
        width = ui::Screen::mainScreen()->bounds().width();
        const double inset = ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset();
        // The wider keypad keeps the proportions it was drawn with, rounded in single precision.
        height = width > 320
                     ? inset + static_cast<double>(std::round(static_cast<float>(width) * 0.69f))
                     : inset + width * 0.75;
    }
    return fnd::Rect(0, hostHeight - height, width, height);
}

// Unlike keyboardFrame, this keeps the keypad's present height and only moves it to the host's
// bottom edge, narrowing it if the host is narrower. It needs a loaded keypad, which the callers
// check.
fnd::Rect PasswordView::pinnedKeyboardFrame(const ui::View& host) const {
    const fnd::Rect frame = keyboard_->frame();
    const double width = std::min(frame.width(), host.bounds().width());
    return fnd::Rect(0, host.bounds().height() - frame.height(), width, frame.height());
}

void PasswordView::showCustomKeyboard() {
    auto field = passcodeTextField();
    // The field gives up focus first, so the system keyboard does not stay up together with the
    // keypad.
    if (field->isFirstResponder()) {
        field->resignFirstResponder();
    }
    auto host = viewForKeyboard();
    if (!host || !keyboard_) {
        return;
    }
    const fnd::Rect target = pinnedKeyboardFrame(*host);
    // A keypad already in place is not slid in again, so repeated beginEditing calls are harmless.
    if (keyboard_->superview() == host && keyboard_->frame() == target) {
        return;
    }
    // The slide starts with the keypad's top on the host's bottom edge, just out of view.
    fnd::Rect start = target;
    start.origin.y = host->bounds().height();
    keyboard_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    keyboard_->setFrame(start);
    host->addSubview(keyboard_);
    std::weak_ptr<PasscodeKeyboard> weakKeyboard = keyboard_;
    std::weak_ptr<ui::View> weakHost = host;
    ui::View::animateWithDuration(
        kShowKeypadDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weakKeyboard, target] {
            if (auto keyboard = weakKeyboard.lock()) {
                keyboard->setFrame(target);
            }
        },
        [weakKeyboard, weakHost](bool) {
            auto keyboard = weakKeyboard.lock();
            auto host = weakHost.lock();
            // The keypad may have been removed or given another host during the slide; its frame
            // is then no longer this animation's concern.
            if (!keyboard || !host || keyboard->superview() != host) {
                return;
            }
            // The host may have changed its height during the slide, so the position is computed
            // from its present height. The flexible top margin set afterwards keeps the keypad at
            // the bottom on later resizes.
            fnd::Rect pinned = keyboard->frame();
            pinned.origin.y = host->bounds().height() - pinned.height();
            keyboard->setFrame(pinned);
            keyboard->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                          ui::Autoresizing::FlexibleWidth);
        });
}

void PasswordView::hideCustomKeyboard(bool focusTextField) {
    auto host = viewForKeyboard();
    std::weak_ptr<PasswordView> weakSelf = self<PasswordView>();
    // Shared by both ways out: it runs at once when there is nothing to slide, and otherwise after
    // the slide has ended.
    auto focus = [weakSelf, focusTextField] {
        auto owner = weakSelf.lock();
        if (owner && focusTextField) {
            owner->passcodeTextField()->becomeFirstResponder();
        }
    };
    if (!keyboard_ || !keyboard_->isVisible() || !host) {
        // Without a host there is no bottom edge to slide to, so the keypad is removed without
        // animation.
        if (keyboard_ && !host) {
            keyboard_->removeFromSuperview();
        }
        focus();
        return;
    }
    std::weak_ptr<PasscodeKeyboard> weakKeyboard = keyboard_;
    const double hostHeight = host->bounds().height();
    ui::View::animateWithDuration(
        kHideKeypadDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weakKeyboard, hostHeight] {
            if (auto keyboard = weakKeyboard.lock()) {
                fnd::Rect frame = keyboard->frame();
                frame.origin.y = hostHeight;
                keyboard->setFrame(frame);
            }
        },
        [weakKeyboard, focus](bool) {
            if (auto keyboard = weakKeyboard.lock()) {
                keyboard->removeFromSuperview();
            }
            focus();
        });
}

// Puts the keypad back on the host's bottom edge if its frame is off once the system keyboard has
// gone. A keypad that is not in the current host is left alone.
void PasswordView::keyboardDidHide() {
    auto host = viewForKeyboard();
    if (!host || !keyboard_ || keyboard_->superview() != host) {
        return;
    }
    const fnd::Rect pinned = pinnedKeyboardFrame(*host);
    if (keyboard_->frame() != pinned) {
        keyboard_->setFrame(pinned);
    }
}

bool PasswordView::textDidChanged(const std::string& text) {
    if (!isSimple_) {
        OKButton()->setHidden(text.empty());
        if (letterHandler_) {
            letterHandler_();
        }
        return true;
    }
    // Place i is filled when the text has more than i characters: "12" fills places 0 and 1 and
    // empties the other two.
    for (size_t i = 0; i < digits_.size(); ++i) {
        digits_[i].lock()->setSecureTextEntry(text.size() > i);
    }
    if (text.size() == 4) {
        std::weak_ptr<PasswordView> weakSelf = self<PasswordView>();
        // The block runs after this call has returned, so it holds its own copy of the text and
        // only a weak reference to the view.
        fnd::DispatchQueue::main().asyncAfter(kValidationDelay, [weakSelf, text] {
            if (auto owner = weakSelf.lock()) {
                owner->validatePasscode(text);
            }
        });
    } else if (letterHandler_) {
        letterHandler_();
    }
    return text.size() <= 4;
}

// Both modes end here; without a handler the entry is dropped silently.
void PasswordView::validatePasscode(const std::string& text) {
    if (validateHandler_) {
        validateHandler_(text);
    }
}

void PasswordView::okButtonClic() {
    validatePasscode(passcodeTextField()->text());
}

bool PasswordView::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                          const fnd::Range& range,
                                                          const std::string& replacement) {
    // A line break is refused before textDidChanged is reached, so it runs no handler and leaves
    // the OK button as it is.
    if (replacement == "\n") {
        return false;
    }
    // The field still holds the old text at this point, so the text after the change is built on a
    // copy. With "pass", replacing the last character by nothing proposes "pas".
    fnd::AttributedString proposed(field.text());
    proposed.replaceCharactersInRange(range, replacement);
    return textDidChanged(proposed.string());
}

// Return on an empty field submits nothing, but the answer is still true.
bool PasswordView::textFieldShouldReturn(ui::TextField& field) {
    if (!field.text().empty()) {
        okButtonClic();
    }
    return true;
}

}  // namespace orv
