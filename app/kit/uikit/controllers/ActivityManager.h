#pragma once

#include <cstdint>
#include <memory>

namespace ui {
class Window;
}

namespace orv {

class WaitView;

// The one wait view of the process. A request starts a half-second timer on
// the main run loop's clock, and the view shows only when it fires, so short
// operations never flash it. Requests are not counted: one hide ends any
// number of shows. While the hide lock is closed, hides do nothing. While the
// view shows, the device does not lock itself.
class ActivityManager {
public:
    static constexpr double kShowDelay = 0.5;

    // The view takes the bounds of the application's main window and joins
    // it (hidden); without a window yet it takes the screen's bounds and
    // joins the window it is first shown in.
    ActivityManager();
    ~ActivityManager();
    ActivityManager(const ActivityManager&) = delete;
    ActivityManager& operator=(const ActivityManager&) = delete;

    // The process's manager, made on first use.
    static ActivityManager& sharedInstance();
    // Drops the shared manager (and its view); the next use makes a new one.
    // For tests, which each start from a fresh manager.
    static void resetSharedInstance();

    const std::shared_ptr<WaitView>& waitView() const { return waitView_; }
    bool canHideWaitView() const { return canHide_; }
    // A request is active: its timer is pending or the view shows.
    bool activityIsShown() const { return shown_; }
    int32_t waitViewType() const { return type_; }
    // Whether the half-second timer is pending.
    bool hasActivityTimer() const { return timerPending_; }

    void showWaitView() { showWaitViewWithType(0); }
    void showWaitViewWithType(int32_t type);
    void hideWaitView();
    void disableHideWaitView() { canHide_ = false; }
    void enableHideWaitView() { canHide_ = true; }
    // Centres the box in the view's current frame again (after rotations);
    // the orientation itself changes nothing else.
    void setWaitViewFrameForInterfaceOrientation(int64_t orientation);
    // What the timer runs: shows the view in the key window (the main
    // window when the key window is not at the normal level).
    void fireActivityTimer();

private:
    std::shared_ptr<ui::Window> targetWindow() const;

    std::shared_ptr<WaitView> waitView_;
    bool canHide_ = true;
    bool shown_ = false;
    int32_t type_ = 0;
    bool timerPending_ = false;
    // Each timer carries the generation it was started in; a hide moves the
    // generation on, so a cancelled timer that still fires does nothing.
    uint64_t timerGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
