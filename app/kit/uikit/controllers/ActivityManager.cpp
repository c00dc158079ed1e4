/*
 * Shows a single wait view after a delay and hides it on request. A show marks the request active
 * and queues a block on the main queue; if that block is still current when it runs, it moves the
 * view into the target window and brings it to the front. A hide cancels a pending block by
 * advancing the generation, or takes down a view already showing.
 */
#include "app/kit/uikit/controllers/ActivityManager.h"

#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

std::unique_ptr<ActivityManager>& sharedActivityManagerSlot() {
    static std::unique_ptr<ActivityManager> manager;
    return manager;
}

}  // namespace

ActivityManager::ActivityManager() {
    auto window = UIKitEnvironment::shared()->window();
    const fnd::Rect frame = window ? window->bounds() : ui::Environment::current().screenBounds();
    waitView_ = ui::create<WaitView>(frame);
    waitView_->setLight(false);
    waitView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
    waitView_->setHidden(true);
    if (window) {
        window->addSubview(waitView_);
    }
}

ActivityManager::~ActivityManager() {
    *alive_ = false;
    if (waitView_) {
        waitView_->removeFromSuperview();
    }
}

ActivityManager& ActivityManager::sharedInstance() {
    auto& manager = sharedActivityManagerSlot();
    if (!manager) {
        manager = std::make_unique<ActivityManager>();
    }
    return *manager;
}

void ActivityManager::resetSharedInstance() {
    sharedActivityManagerSlot().reset();
}

void ActivityManager::showWaitViewWithType(int32_t type) {
    // A repeated show neither restarts the delay nor queues a second block. While the timer is
    // pending, only the stored type changes, and the timer picks it up when it fires.
    if (shown_) {
        type_ = type;
        if (!waitView_->isHidden()) {
            waitView_->setType(type);
        }
        return;
    }
    shown_ = true;
    type_ = type;
    timerPending_ = true;
    // Show, hide, show takes the counter through 1, 2 and 3. The first block still carries 1 and
    // is ignored, although the third step has set timerPending_ again.
    const uint64_t generation = ++timerGeneration_;
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main().asyncAfter(kShowDelay, [this, alive, generation] {
        auto living = alive.lock();
        if (!living || !*living || generation != timerGeneration_ || !timerPending_) {
            return;
        }
        fireActivityTimer();
    });
}

void ActivityManager::fireActivityTimer() {
    // Cleared first, so after a direct call the block still queued finds nothing pending and
    // returns.
    timerPending_ = false;
    ui::Application::sharedApplication()->setIdleTimerDisabled(true);
    waitView_->setActivityIndicator(true);
    waitView_->setType(type_);
    auto window = targetWindow();
    waitView_->setHidden(false);
    if (!window) {
        return;
    }
    // The target may have changed since the view was last attached, so it is moved and resized to
    // the new window.
    if (waitView_->superview().get() != window.get()) {
        waitView_->removeFromSuperview();
        waitView_->setFrame(window->bounds());
        window->addSubview(waitView_);
    }
    window->bringSubviewToFront(waitView_.get());
}

void ActivityManager::hideWaitView() {
    // A hide refused by the lock is dropped, not postponed: opening the lock later does not hide
    // the view.
    if (!canHide_ || !shown_) {
        return;
    }
    shown_ = false;
    if (timerPending_) {
        timerPending_ = false;
        ++timerGeneration_;
    }
    waitView_->setHidden(true);
    waitView_->setActivityIndicator(false);
    ui::Application::sharedApplication()->setIdleTimerDisabled(false);
}

void ActivityManager::setWaitViewFrameForInterfaceOrientation(int64_t /*orientation*/) {
    waitView_->recalculateActiveRect();
}

std::shared_ptr<ui::Window> ActivityManager::targetWindow() const {
    auto main = UIKitEnvironment::shared()->window();
    auto key = ui::Application::sharedApplication()->keyWindow();
    if (!key || key->windowLevel() != ui::kWindowLevelNormal) {
        // A key window above or below the normal level is used only when there is no main window;
        // the result is null when neither exists.
        return main ? main : key;
    }
    return key;
}

}  // namespace orv
