#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/UserInfo.h"
#include "platform/foundation/Value.h"

namespace ui {

class View;
class Window;

// The keyboard's six notifications, posted on the default centre without
// an object.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";

// The keys of their user info, the one place every reader takes them from:
// - begin and end frame: the keyboard's frame in screen coordinates before
//   and after the change, each a dictionary {"x", "y", "w", "h"} of reals
//   (see keyboardFrameValue);
// - duration: seconds, a real;
// - curve: the animation curve number, an integer (7 for the keyboard's
//   own); animation options are the curve shifted left by 16 bits;
// - is-local: a bool, true when the keyboard belongs to this application.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* kKeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";

// A frame as the payload carries it, and back (none when the value is not
// such a dictionary of four numbers).
fnd::Value keyboardFrameValue(const fnd::Rect& frame);
std::optional<fnd::Rect> keyboardFrameFromValue(const fnd::Value& value);

// One change of the keyboard as its notifications describe it.
struct KeyboardTransition {
    fnd::Rect beginFrame;
    fnd::Rect endFrame;
    double duration = 0.25;
    int64_t curve = 7;
    bool isLocal = true;

    // The user info of the notifications, under the keys above.
    fnd::UserInfo userInfo() const;
};

// The on-screen keyboard, simulated. It follows the first responder as the
// platform's does: when a responder that takes key input (KeyInput) becomes
// first responder, the keyboard comes up from below the screen; when no such
// responder remains, it goes down. Each change posts, in order,
// will-change-frame and will-show (or will-hide) at once, then runs a view
// animation of the keyboard's duration and curve whose completion posts
// did-change-frame and did-show (or did-hide): on the next run-loop turn in
// immediate animation mode, after the duration in timed mode. A change of
// height while up posts will-change-frame and will-show again.
//
// The keyboard's height is that of the first responder's input view when it
// has one, else the keyboard's own (a phone's 260 points plus the screen's
// bottom safe-area inset; 313 on a tablet), plus its input accessory view's
// height. Frames are in screen coordinates, across the bottom of the screen.
//
// While up for a responder that has an input view, the keyboard puts that
// view into the responder's window across the bottom (at the keyboard's
// frame, in front of everything), so that its keys can be seen, found and
// tapped like any other view; it takes the view out again when it goes down
// or the responder changes.
//
// Key input goes to the key window's first responder when it takes key
// input. Main thread only.
class Keyboard {
public:
    static constexpr double kDefaultDuration = 0.25;
    static constexpr int64_t kDefaultCurve = 7;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // The frame while up, else the frame just below the screen.
    fnd::Rect frame() const;

    // The keyboard's own height; none means the device's default.
    void setHeight(std::optional<double> height) { height_ = height; }
    double keyboardHeight() const;
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double seconds) { duration_ = seconds; }
    int64_t animationCurve() const { return curve_; }
    void setAnimationCurve(int64_t curve) { curve_ = curve; }
    bool isLocal() const { return local_; }
    void setLocal(bool local) { local_ = local; }
    // True (the default): the keyboard shows and hides with the first
    // responder. False: only show() and hide() move it.
    bool followsFirstResponder() const { return follows_; }
    void setFollowsFirstResponder(bool follows) { follows_ = follows; }
    // A physical keyboard is present: following the first responder, the keyboard area comes
    // up only for a responder with an input view of its own (a keypad the mouse can press),
    // never with the keyboard's keys.
    bool showsOnlyInputViews() const { return inputViewsOnly_; }
    void setShowsOnlyInputViews(bool only) { inputViewsOnly_ = only; }

    // Brings the keyboard up (or changes its height while up) / takes it
    // down, posting the notifications.
    void show(std::optional<double> height = std::nullopt);
    void hide();
    // Posts one keyboard notification with the given payload, as scripted
    // input for code that reads it; the keyboard's own state stays.
    static void post(const std::string& name, const KeyboardTransition& transition);

    // Key input to the key window's first responder; false when it takes
    // none. Text goes in a code point at a time, as typed; "\n" is the
    // return key.
    bool type(const std::string& text);
    bool deleteBackward();
    bool pressReturn() { return type("\n"); }

    // Called by windows when their first responder changed.
    void firstResponderDidChange(Window& window);
    // The input view the keyboard shows in a window now, or null.
    std::shared_ptr<View> hostedInputView() const { return hostedInputView_.lock(); }

    // The system's input click, played by custom keyboards on every key;
    // counted, so that tests can hear it.
    void playInputClick() { ++inputClicks_; }
    int64_t inputClickCount() const { return inputClicks_; }

    // Down, with the defaults back, without posting (between tests).
    void reset();

private:
    Keyboard() = default;

    double heightFor(Window* window) const;
    void hostInputView(Window& window, const std::shared_ptr<View>& input, double height);
    void removeHostedInputView();
    void move(bool visible, double height);

    bool visible_ = false;
    double shownHeight_ = 0;
    std::optional<double> height_;
    double duration_ = kDefaultDuration;
    int64_t curve_ = kDefaultCurve;
    bool local_ = true;
    bool follows_ = true;
    bool inputViewsOnly_ = false;
    std::weak_ptr<View> hostedInputView_;
    int64_t inputClicks_ = 0;
};

}  // namespace ui
