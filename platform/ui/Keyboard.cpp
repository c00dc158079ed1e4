/*
 * Keeps the state of the simulated keyboard and announces its changes. A change of first
 * responder, or a direct show() or hide(), leads to move(), which updates the state, posts the
 * notifications and runs the animation; reset() alters the same state without it. A responder's
 * input view is put into the window before the keyboard moves and taken out before it goes down,
 * tracked by a weak reference. Typing takes a separate path to the key window's first responder
 * and does not look at whether the keyboard is visible.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr double kPhoneKeyboardHeight = 260;
constexpr double kPadKeyboardHeight = 313;

// The length of the UTF-8 sequence that `lead` starts (1 for a stray byte).
size_t utf8SequenceLength(unsigned char lead) {
    // Tested from the highest lead downwards, since each test is only a lower bound: 0xE2, which
    // starts the euro sign, fails the first and gives 3. Continuation bytes (0x80 to 0xBF) fall
    // through to 1.
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

std::shared_ptr<Responder> keyWindowResponder() {
    auto window = Application::sharedApplication()->keyWindow();
    return window ? window->firstResponder() : nullptr;
}

}  // namespace

fnd::Value keyboardFrameValue(const fnd::Rect& frame) {
    return fnd::Value::dictionary({{"x", frame.origin.x},
                                   {"y", frame.origin.y},
                                   {"w", frame.size.width},
                                   {"h", frame.size.height}});
}

std::optional<fnd::Rect> keyboardFrameFromValue(const fnd::Value& value) {
    if (!value.isDictionary()) {
        return std::nullopt;
    }
    double parts[4];
    const char* keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const fnd::Value* part = value.find(keys[i]);
        // All four parts must be present and numeric, or there is no frame at all. Booleans are
        // refused separately; integers pass and are read as doubles.
        if (part == nullptr || !part->isNumber() || part->isBool()) {
            return std::nullopt;
        }
        parts[i] = part->doubleValue();
    }
    return fnd::Rect(parts[0], parts[1], parts[2], parts[3]);
}

fnd::UserInfo KeyboardTransition::userInfo() const {
    return fnd::UserInfo{
        {kKeyboardFrameBeginUserInfoKey, keyboardFrameValue(beginFrame)},
        {kKeyboardFrameEndUserInfoKey, keyboardFrameValue(endFrame)},
        {kKeyboardAnimationDurationUserInfoKey, fnd::Value(duration)},
        {kKeyboardAnimationCurveUserInfoKey, fnd::Value::integer(curve)},
        {kKeyboardIsLocalUserInfoKey, fnd::Value(isLocal)},
    };
}

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::keyboardHeight() const {
    // A height set by the caller is used as it is, without the safe-area inset. Otherwise a phone
    // with a 34-point inset gets 260 + 34 = 294.
    if (height_) {
        return *height_;
    }
    const Environment& environment = Environment::current();
    if (environment.isPad()) {
        return kPadKeyboardHeight;
    }
    return kPhoneKeyboardHeight + environment.safeAreaInsets.bottom;
}

fnd::Rect Keyboard::frame() const {
    const fnd::Rect screen = Environment::current().screenBounds();
    if (!visible_) {
        return fnd::Rect(0, screen.height(), screen.width(), keyboardHeight());
    }
    return fnd::Rect(0, screen.height() - shownHeight_, screen.width(), shownHeight_);
}

double Keyboard::heightFor(Window* window) const {
    auto responder = window ? window->firstResponder() : nullptr;
    if (!responder) {
        return keyboardHeight();
    }
    double height = keyboardHeight();
    // An input view replaces the keyboard's own height, while an accessory adds to whichever was
    // chosen: a 216-point picker with a 44-point bar gives 260.
    if (auto input = responder->inputView()) {
        height = input->frame().height();
    }
    if (auto accessory = responder->inputAccessoryView()) {
        height += accessory->frame().height();
    }
    return height;
}

void Keyboard::post(const std::string& name, const KeyboardTransition& transition) {
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, transition.userInfo());
}

void Keyboard::show(std::optional<double> height) {
    assertMainThread();
    move(true, height.value_or(keyboardHeight()));
}

void Keyboard::hide() {
    assertMainThread();
    // Done even when the keyboard is already down, so no input view stays hosted. The shown height
    // is then passed on so that the end frame below the screen keeps the size the keyboard had.
    removeHostedInputView();
    if (visible_) {
        move(false, shownHeight_);
    }
}

void Keyboard::move(bool visible, double height) {
    // Nothing is posted when nothing changes: going down while down is ignored whatever the
    // height, and coming up while up counts only if the height differs.
    if (visible == visible_ && (!visible || height == shownHeight_)) {
        return;
    }
    const fnd::Rect screen = Environment::current().screenBounds();
    const fnd::Rect below(0, screen.height(), screen.width(), height);
    KeyboardTransition transition;
    // Must be read before the state below is updated, as frame() depends on it. Going from 294 to
    // 260 points on an 812-point screen begins at y 518 and ends at y 552.
    transition.beginFrame = visible_ ? frame() : below;
    transition.endFrame =
        visible ? fnd::Rect(0, screen.height() - height, screen.width(), height) : below;
    transition.duration = duration_;
    transition.curve = curve_;
    transition.isLocal = local_;
    // Set before the first post, so that an observer asking the keyboard for its frame already
    // gets the new one.
    visible_ = visible;
    shownHeight_ = visible ? height : 0;

    // The change's four notifications carry the same user info: it is made once, and each
    // notification is the one before under the next name.
    auto notice = std::make_shared<fnd::Notification>(
        fnd::Notification{kKeyboardWillChangeFrameNotification, nullptr, transition.userInfo()});
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(*notice);
    notice->name = visible ? kKeyboardWillShowNotification : kKeyboardWillHideNotification;
    center.post(*notice);
    AnimationRecord record;
    record.kind = "keyboard";
    record.duration = transition.duration;
    record.curve = transition.curve;
    record.options = static_cast<AnimationOptions>(transition.curve) << 16;
    // The completion holds this change's own notice and direction. If the keyboard moves again
    // before it runs, the did-notifications still describe this change and not the current state.
    Animation::run(
        std::move(record), [] {},
        [notice = std::move(notice), visible](bool) {
            auto& center = fnd::NotificationCenter::defaultCenter();
            notice->name = kKeyboardDidChangeFrameNotification;
            center.post(*notice);
            notice->name = visible ? kKeyboardDidShowNotification : kKeyboardDidHideNotification;
            center.post(*notice);
        });
}

void Keyboard::firstResponderDidChange(Window& window) {
    if (!follows_) {
        return;
    }
    auto responder = window.firstResponder();
    // A null responder fails the cast, so losing the first responder takes the keyboard down just
    // as a responder without key input does.
    const bool shows = std::dynamic_pointer_cast<KeyInput>(responder) &&
                       (!inputViewsOnly_ || responder->inputView());
    if (shows) {
        const double height = heightFor(&window);
        hostInputView(window, responder->inputView(), height);
        move(true, height);
    } else {
        hide();
    }
}

void Keyboard::hostInputView(Window& window, const std::shared_ptr<View>& input, double height) {
    // A view that is already hosted is not taken out first; it only gets a new frame and is added
    // again.
    if (hostedInputView() != input) {
        removeHostedInputView();
    }
    if (!input) {
        return;
    }
    // Across the bottom of the window, as the keyboard covers the screen's bottom.
    const fnd::Rect bounds = window.bounds();
    input->setFrame(
        fnd::Rect(0, bounds.height() - height, bounds.width(), input->frame().height()));
    window.addSubview(input);
    hostedInputView_ = input;
}

void Keyboard::removeHostedInputView() {
    auto input = hostedInputView();
    // The record is dropped even when the view is left where it is, so a view docked elsewhere no
    // longer counts as hosted.
    hostedInputView_.reset();
    // Only out of the window it was put in: a view docked elsewhere since stays there.
    if (input && std::dynamic_pointer_cast<Window>(input->superview())) {
        input->removeFromSuperview();
    }
}

bool Keyboard::type(const std::string& text) {
    assertMainThread();
    auto responder = keyWindowResponder();
    auto input = std::dynamic_pointer_cast<KeyInput>(responder);
    // Covers three cases at once: no key window, no first responder, and a responder that takes no
    // key input.
    if (!input) {
        return false;
    }
    for (size_t i = 0; i < text.size();) {
        // Cut to the bytes that remain, so a sequence broken off at the end is passed on short: a
        // lone final 0xE2 asks for 3 bytes but takes 1.
        const size_t length =
            std::min(utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        input->insertText(text.substr(i, length));
        i += length;
    }
    return true;
}

bool Keyboard::deleteBackward() {
    assertMainThread();
    auto input = std::dynamic_pointer_cast<KeyInput>(keyWindowResponder());
    if (!input) {
        return false;
    }
    input->deleteBackward();
    return true;
}

void Keyboard::reset() {
    removeHostedInputView();
    inputClicks_ = 0;
    visible_ = false;
    shownHeight_ = 0;
    height_.reset();
    duration_ = kDefaultDuration;
    curve_ = kDefaultCurve;
    local_ = true;
    follows_ = true;
    inputViewsOnly_ = false;
}

}  // namespace ui
