/*
 * Turns keyboard frame notifications into immutable info objects and passes them to weakly held
 * delegates. Enabling the tracker registers two observers that lead to the will and did handlers;
 * each handler stores the parsed info first and then walks an owning list of the delegates still
 * alive. The observers capture the plain tracker pointer, so they have to be gone before the
 * tracker is, and the destructor sees to that through the same switch. Apart from this, a static
 * helper warms the keyboard up by focusing a throwaway text field.
 */
#include "app/kit/uikit/controllers/OVKeyboardTracker.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace orv {

namespace keyboard_tracker_detail {

fnd::Rect frameOrZero(const fnd::Value& value) {
    return ui::keyboardFrameFromValue(value).value_or(fnd::Rect{});
}

}  // namespace keyboard_tracker_detail

OVKeyboardTrackerInfo::OVKeyboardTrackerInfo(const fnd::Notification& notification)
    : name_(notification.name) {
    const auto& info = notification.userInfo;
    startingFrame_ = keyboard_tracker_detail::frameOrZero(info[ui::kKeyboardFrameBeginUserInfoKey]);
    endingFrame_ = keyboard_tracker_detail::frameOrZero(info[ui::kKeyboardFrameEndUserInfoKey]);
    const fnd::Value& duration = info[ui::kKeyboardAnimationDurationUserInfoKey];
    if (duration.isNumber()) {
        duration_ = duration.doubleValue();
    }
    const fnd::Value& curve = info[ui::kKeyboardAnimationCurveUserInfoKey];
    if (curve.isNumber()) {
        // Widened to 64 bits before the shift, so the result can be or-ed with other animation
        // options: curve 7 becomes 7 << 16 = 458752.
        curveOptions_ = static_cast<uint64_t>(curve.integerValue()) << 16;
    }
    const fnd::Value& local = info[ui::kKeyboardIsLocalUserInfoKey];
    if (local.isBool() || local.isNumber()) {
        local_ = local.boolValue();
    }
}

OVKeyboardTracker::OVKeyboardTracker(fnd::NotificationCenter& notificationCenter)
    : center_(notificationCenter) {}

OVKeyboardTracker::~OVKeyboardTracker() {
    setEnabled(false);
}

const std::map<std::string, std::string>& OVKeyboardTracker::selectorByNotificationName() {
    static const std::map<std::string, std::string> names{
        {ui::kKeyboardWillChangeFrameNotification, "keyboardWillChangeFrame:"},
        {ui::kKeyboardDidChangeFrameNotification, "keyboardDidChangeFrame:"},
    };
    return names;
}

void OVKeyboardTracker::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        tokens_.push_back(center_.addObserver(
            ui::kKeyboardWillChangeFrameNotification,
            [this](const fnd::Notification& note) { keyboardWillChangeFrame(note); }));
        tokens_.push_back(center_.addObserver(
            ui::kKeyboardDidChangeFrameNotification,
            [this](const fnd::Notification& note) { keyboardDidChangeFrame(note); }));
    } else {
        for (const auto& token : tokens_) {
            center_.removeObserver(token);
        }
        // The tokens are spent now; keeping them would make the next switch-off remove them a
        // second time.
        tokens_.clear();
    }
}

std::vector<std::shared_ptr<OVKeyboardTrackerDelegate>> OVKeyboardTracker::liveDelegates() {
    return delegates_.live();
}

void OVKeyboardTracker::keyboardWillChangeFrame(const fnd::Notification& notification) {
    // Stored before the delegates are told, so one that asks for lastTrackedInfo() during its call
    // already sees this change.
    lastTrackedInfo_ = std::make_shared<const OVKeyboardTrackerInfo>(notification);
    // A copy of its own keeps the info alive and the same for each delegate in the loop, even if
    // one of them sets off another change that replaces lastTrackedInfo_.
    auto info = lastTrackedInfo_;
    for (const auto& delegate : liveDelegates()) {
        delegate->keyboardTrackerWillChangeFrame(*this, info);
    }
}

void OVKeyboardTracker::keyboardDidChangeFrame(const fnd::Notification& notification) {
    lastTrackedInfo_ = std::make_shared<const OVKeyboardTrackerInfo>(notification);
    auto info = lastTrackedInfo_;
    for (const auto& delegate : liveDelegates()) {
        delegate->keyboardTrackerDidChangeFrame(*this, info);
    }
}

void OVKeyboardTracker::addDelegate(const std::shared_ptr<OVKeyboardTrackerDelegate>& delegate) {
    delegates_.add(delegate);
}

void OVKeyboardTracker::removeDelegate(const OVKeyboardTrackerDelegate* delegate) {
    delegates_.remove(delegate);
}

size_t OVKeyboardTracker::delegateCount() const {
    return delegates_.count();
}

void UIResponderKeyboardCache::cacheKeyboard(bool afterwards) {
    static std::atomic<bool> cached{false};
    // exchange returns the old value, so just one caller gets past even if several threads race.
    // The flag is set when the preload is asked for, not when it runs: a second call made while
    // the first still waits in the queue also returns.
    if (cached.exchange(true)) {
        return;
    }
    if (afterwards) {
        fnd::DispatchQueue::main().async([] { cacheKeyboardNow(); });
    } else {
        cacheKeyboardNow();
    }
}

void UIResponderKeyboardCache::cacheKeyboardNow() {
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->lastWindow() : nullptr;
    auto field = ui::create<ui::TextField>();
    if (window) {
        window->addSubview(field);
    }
    field->becomeFirstResponder();
    field->resignFirstResponder();
    field->removeFromSuperview();
}

}  // namespace orv
