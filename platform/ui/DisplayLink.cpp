#include "platform/ui/DisplayLink.h"

#include "platform/foundation/Timer.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::displayLinkWithTarget(std::weak_ptr<const void> target,
                                                                Action action) {
    return std::make_shared<DisplayLink>(std::move(target), std::move(action));
}

DisplayLink::DisplayLink(std::weak_ptr<const void> target, Action action)
    : target_(std::move(target)), action_(std::move(action)) {}

DisplayLink::~DisplayLink() {
    if (timer_) {
        timer_->invalidate();
    }
}

void DisplayLink::addToRunLoop() {
    if (!valid_ || timer_) {
        return;
    }
    // The timer holds the link only weakly: dropping the link stops it.
    std::weak_ptr<DisplayLink> weak = shared_from_this();
    timer_ = fnd::Timer::scheduledTimer(duration(), true, [weak](fnd::Timer& timer) {
        auto link = weak.lock();
        if (!link) {
            timer.invalidate();
            return;
        }
        link->fire();
    });
}

void DisplayLink::invalidate() {
    valid_ = false;
    action_ = nullptr;
    if (timer_) {
        timer_->invalidate();
        timer_ = nullptr;
    }
}

void DisplayLink::fire() {
    if (!valid_) {
        return;
    }
    if (target_.expired()) {
        invalidate();
        return;
    }
    ++frames_;
    // The action may invalidate the link.
    auto action = action_;
    if (action) {
        action(*this);
    }
}

}  // namespace ui
