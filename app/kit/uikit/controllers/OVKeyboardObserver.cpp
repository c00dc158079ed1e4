/*
 * Turns keyboard notifications into info values and passes them on to delegates. The notification
 * centre calls handleKeyboardNotification, which builds the value, stores it and hands it to
 * notifyDelegates. The value keeps the whole payload and reads frames and timing from it when
 * asked, answering with no value where the payload or the step has none. The mutex covers the
 * delegate set alone; the stored info and the observer tokens are used without it.
 */
#include "app/kit/uikit/controllers/OVKeyboardObserver.h"

#include <algorithm>

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace orv {

std::shared_ptr<const OVKeyboardInfo> OVKeyboardInfo::fromNotification(
    const fnd::Notification& notification) {
    uint64_t type = 0;
    if (notification.name == ui::kKeyboardWillShowNotification) {
        type = WillShow;
    } else if (notification.name == ui::kKeyboardDidShowNotification) {
        type = DidShow;
    } else if (notification.name == ui::kKeyboardWillHideNotification) {
        type = WillHide;
    } else if (notification.name == ui::kKeyboardDidHideNotification) {
        type = DidHide;
    } else {
        // This null travels through handleKeyboardNotification, where it clears the stored info
        // and ends the notifying early.
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<const OVKeyboardInfo>(new OVKeyboardInfo(type, notification.userInfo));
}

std::optional<fnd::Rect> OVKeyboardInfo::frame(const char* key) const {
    // Did-hide alone is refused here; a will-hide still yields its frames.
    if (!isVisible()) {
        return std::nullopt;
    }
    return ui::keyboardFrameFromValue(userInfo_[key]);
}

std::optional<fnd::Rect> OVKeyboardInfo::startFrame() const {
    return frame(ui::kKeyboardFrameBeginUserInfoKey);
}

std::optional<fnd::Rect> OVKeyboardInfo::endFrame() const {
    return frame(ui::kKeyboardFrameEndUserInfoKey);
}

std::optional<double> OVKeyboardInfo::animationDuration() const {
    const fnd::Value& value = userInfo_[ui::kKeyboardAnimationDurationUserInfoKey];
    // The kind is tested before the number is read, so a duration held as text gives no value, and
    // so does 0.
    if (!value.isNumber() || value.doubleValue() <= 0) {
        return std::nullopt;
    }
    return value.doubleValue();
}

std::optional<int64_t> OVKeyboardInfo::animationCurve() const {
    const fnd::Value& value = userInfo_[ui::kKeyboardAnimationCurveUserInfoKey];
    if (!value.isNumber()) {
        return std::nullopt;
    }
    return value.integerValue();
}

std::optional<uint64_t> OVKeyboardInfo::animationOptions() const {
    auto curve = animationCurve();
    if (!curve) {
        return std::nullopt;
    }
    // Curve 7 becomes 7 << 16 = 458752, the place where UIKit's animation options keep the curve.
    return static_cast<uint64_t>(*curve) << 16;
}

std::optional<fnd::Rect> OVKeyboardInfo::frameInView(const std::optional<fnd::Rect>& frame,
                                                     const ui::View& view) const {
    if (!frame || !isVisible()) {
        return std::nullopt;
    }
    // From the window's coordinates into the view's.
    return view.convertRectFromView(*frame, nullptr);
}

std::optional<fnd::Rect> OVKeyboardInfo::startFrameInView(const ui::View& view) const {
    return frameInView(startFrame(), view);
}

std::optional<fnd::Rect> OVKeyboardInfo::endFrameInView(const ui::View& view) const {
    return frameInView(endFrame(), view);
}

OVKeyboardObserver::OVKeyboardObserver() {
    startObserveKeyboardNotifications();
}

OVKeyboardObserver::~OVKeyboardObserver() {
    // The registered callbacks hold a raw this, so they must be gone before the members are
    // destroyed.
    stopObserveKeyboardNotifications();
    std::lock_guard lock(delegatesMutex_);
    delegates_.clear();
}

void OVKeyboardObserver::startObserveKeyboardNotifications() {
    stopObserveKeyboardNotifications();
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name :
         {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
          ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification,
          ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardDidChangeFrameNotification}) {
        // The token is the only handle for removing this callback later, so each one is kept.
        tokens_.push_back(center.addObserver(
            name, [this](const fnd::Notification& note) { handleKeyboardNotification(note); }));
    }
}

void OVKeyboardObserver::stopObserveKeyboardNotifications() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : tokens_) {
        center.removeObserver(token);
    }
    tokens_.clear();
}

void OVKeyboardObserver::handleKeyboardNotification(const fnd::Notification& notification) {
    // Stored before anyone is told, so a delegate that asks for keyboardInfo() during its callback
    // sees the same step.
    keyboardInfo_ = OVKeyboardInfo::fromNotification(notification);
    notifyDelegates(keyboardInfo_);
}

void OVKeyboardObserver::notifyDelegates(const OVKeyboardInfoPtr& info) {
    if (!info) {
        return;
    }
    // The strong pointers keep each delegate alive through the loop, even if its last outside
    // owner lets go meanwhile. A delegate removed by an earlier one still hears this step.
    std::vector<std::shared_ptr<OVKeyboardObserverDelegate>> snapshot;
    {
        // Released before the callbacks run: std::mutex is not recursive, and a delegate calling
        // removeDelegate would lock it again.
        std::lock_guard lock(delegatesMutex_);
        snapshot = delegates_.live();
    }
    for (const auto& delegate : snapshot) {
        delegate->keyboardInfoDidChange(info);
    }
}

void OVKeyboardObserver::addDelegate(const std::shared_ptr<OVKeyboardObserverDelegate>& delegate) {
    std::lock_guard lock(delegatesMutex_);
    delegates_.add(delegate);
}

// Takes a plain pointer so that a delegate can pass its own this.
void OVKeyboardObserver::removeDelegate(const OVKeyboardObserverDelegate* delegate) {
    std::lock_guard lock(delegatesMutex_);
    delegates_.remove(delegate);
}

size_t OVKeyboardObserver::delegateCount() const {
    std::lock_guard lock(delegatesMutex_);
    return delegates_.count();
}

}  // namespace orv
