#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserInfo.h"
#include "app/kit/uikit/controllers/WeakDelegates.h"

namespace ui {
class View;
}

namespace orv {

// One show or hide step of the on-screen keyboard, read from the keyboard's
// notification. Frames and timing are read from the payload on request.
class OVKeyboardInfo {
public:
    enum Type : uint64_t { WillShow = 0, DidShow = 1, WillHide = 2, DidHide = 3 };

    // The step a will/did show/hide notification describes; none for any
    // other notification (the frame-change ones included).
    static std::shared_ptr<const OVKeyboardInfo> fromNotification(
        const fnd::Notification& notification);

    uint64_t type() const { return type_; }
    // The keyboard is on screen (or still on its way down).
    bool isVisible() const { return type_ != DidHide; }
    bool isBeingPresented() const { return type_ == WillShow; }
    bool isBeingDismissed() const { return type_ == WillHide; }
    const fnd::UserInfo& keyboardInfo() const { return userInfo_; }

    // The keyboard's frames in screen coordinates while visible.
    std::optional<fnd::Rect> startFrame() const;
    std::optional<fnd::Rect> endFrame() const;
    // Seconds, only when above 0.
    std::optional<double> animationDuration() const;
    std::optional<int64_t> animationCurve() const;
    // The curve as view-animation options (curve << 16).
    std::optional<uint64_t> animationOptions() const;
    // The frames converted from the window's coordinates into `view`'s.
    std::optional<fnd::Rect> startFrameInView(const ui::View& view) const;
    std::optional<fnd::Rect> endFrameInView(const ui::View& view) const;

private:
    OVKeyboardInfo(uint64_t type, fnd::UserInfo userInfo)
        : type_(type), userInfo_(std::move(userInfo)) {}
    std::optional<fnd::Rect> frame(const char* key) const;
    std::optional<fnd::Rect> frameInView(const std::optional<fnd::Rect>& frame,
                                         const ui::View& view) const;

    uint64_t type_;
    fnd::UserInfo userInfo_;
};

using OVKeyboardInfoPtr = std::shared_ptr<const OVKeyboardInfo>;

class OVKeyboardObserverDelegate {
public:
    virtual ~OVKeyboardObserverDelegate() = default;
    virtual void keyboardInfoDidChange(const OVKeyboardInfoPtr& info) = 0;
};

// Turns the keyboard's show and hide notifications into OVKeyboardInfo
// values for its delegates, which it holds weakly. The frame-change
// notifications clear the stored info and tell nobody. Delegates are told
// from a copy of the set, so one may leave (or join) while being told.
class OVKeyboardObserver {
public:
    // Starts observing the default notification centre at once.
    OVKeyboardObserver();
    ~OVKeyboardObserver();
    OVKeyboardObserver(const OVKeyboardObserver&) = delete;
    OVKeyboardObserver& operator=(const OVKeyboardObserver&) = delete;

    // Stops first, so observing twice registers once.
    void startObserveKeyboardNotifications();
    void stopObserveKeyboardNotifications();

    // The last show or hide step; none before the first and after a frame
    // change.
    const OVKeyboardInfoPtr& keyboardInfo() const { return keyboardInfo_; }

    void addDelegate(const std::shared_ptr<OVKeyboardObserverDelegate>& delegate);
    void removeDelegate(const OVKeyboardObserverDelegate* delegate);
    size_t delegateCount() const;

    void handleKeyboardNotification(const fnd::Notification& notification);
    void notifyDelegates(const OVKeyboardInfoPtr& info);

private:
    OVKeyboardInfoPtr keyboardInfo_;
    mutable std::mutex delegatesMutex_;
    WeakDelegates<OVKeyboardObserverDelegate> delegates_;
    std::vector<fnd::NotificationObserverToken> tokens_;
};

}  // namespace orv
