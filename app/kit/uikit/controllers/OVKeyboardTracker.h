#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "app/kit/uikit/controllers/WeakDelegates.h"

namespace orv {

// One frame change of the keyboard, read from its notification. A missing
// value, or one of the wrong kind, reads as a zero rectangle, 0 or false.
class OVKeyboardTrackerInfo {
public:
    explicit OVKeyboardTrackerInfo(const fnd::Notification& notification);

    const std::string& name() const { return name_; }
    const fnd::Rect& startingKeyboardFrame() const { return startingFrame_; }
    const fnd::Rect& endingKeyboardFrame() const { return endingFrame_; }
    double animationDuration() const { return duration_; }
    // The curve shifted left by 16 bits, as view-animation options.
    uint64_t animationCurveOptions() const { return curveOptions_; }
    bool isLocal() const { return local_; }

private:
    std::string name_;
    fnd::Rect startingFrame_;
    fnd::Rect endingFrame_;
    double duration_ = 0;
    uint64_t curveOptions_ = 0;
    bool local_ = false;
};

using OVKeyboardTrackerInfoPtr = std::shared_ptr<const OVKeyboardTrackerInfo>;

class OVKeyboardTracker;

// Both members are optional: the defaults do nothing.
class OVKeyboardTrackerDelegate {
public:
    virtual ~OVKeyboardTrackerDelegate() = default;
    virtual void keyboardTrackerWillChangeFrame(OVKeyboardTracker& /*tracker*/,
                                                const OVKeyboardTrackerInfoPtr& /*info*/) {}
    virtual void keyboardTrackerDidChangeFrame(OVKeyboardTracker& /*tracker*/,
                                               const OVKeyboardTrackerInfoPtr& /*info*/) {}
};

// Follows the keyboard's frame changes on a notification centre while
// enabled, keeps the last one and tells its delegates (held weakly). One
// tracker may serve every screen of a flow, so a screen shown while the
// keyboard is up starts from the last frame.
class OVKeyboardTracker {
public:
    explicit OVKeyboardTracker(fnd::NotificationCenter& notificationCenter);
    ~OVKeyboardTracker();
    OVKeyboardTracker(const OVKeyboardTracker&) = delete;
    OVKeyboardTracker& operator=(const OVKeyboardTracker&) = delete;

    bool isEnabled() const { return enabled_; }
    // Registers when it turns on, unregisters when it turns off; setting
    // the current value again does nothing.
    void setEnabled(bool enabled);

    const OVKeyboardTrackerInfoPtr& lastTrackedInfo() const { return lastTrackedInfo_; }
    fnd::NotificationCenter& notificationCenter() const { return center_; }
    // The notifications followed and the handler each goes to.
    static const std::map<std::string, std::string>& selectorByNotificationName();

    void addDelegate(const std::shared_ptr<OVKeyboardTrackerDelegate>& delegate);
    void removeDelegate(const OVKeyboardTrackerDelegate* delegate);
    size_t delegateCount() const;

    void keyboardWillChangeFrame(const fnd::Notification& notification);
    void keyboardDidChangeFrame(const fnd::Notification& notification);

private:
    std::vector<std::shared_ptr<OVKeyboardTrackerDelegate>> liveDelegates();

    fnd::NotificationCenter& center_;
    bool enabled_ = false;
    OVKeyboardTrackerInfoPtr lastTrackedInfo_;
    WeakDelegates<OVKeyboardTrackerDelegate> delegates_;
    std::vector<fnd::NotificationObserverToken> tokens_;
};

// Brings the keyboard up once, unseen, so that its first real use does not
// wait for it. Only the first call of the process does anything.
class UIResponderKeyboardCache {
public:
    // Preloads now, or (afterwards) on the main queue's next turn.
    static void cacheKeyboard(bool afterwards = false);
    // The preload itself: a text field in the application's last window
    // becomes first responder, resigns and goes away.
    static void cacheKeyboardNow();
};

}  // namespace orv
