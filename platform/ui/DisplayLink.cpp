/*
 * Turns single delayed blocks on the main queue into a steady frame timer. addToRunLoop sets the
 * time of the first frame, scheduleNext queues one block for it, and fireDueFrames runs every
 * frame that is due and then queues the next block. The chain ends when the link is invalidated,
 * its target is gone or the link itself has been released.
 */
#include "platform/ui/DisplayLink.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Object.h"

namespace ui {

namespace {
double clockSeconds() {
    return fnd::Clock::current()->monotonicSeconds();
}
}  // namespace

// The link has to be owned by a shared_ptr, because scheduleNext calls shared_from_this.
std::shared_ptr<DisplayLink> DisplayLink::displayLinkWithTarget(std::weak_ptr<const void> target,
                                                                Action action) {
    return std::make_shared<DisplayLink>(std::move(target), std::move(action));
}

DisplayLink::DisplayLink(std::weak_ptr<const void> target, Action action)
    : target_(std::move(target)), action_(std::move(action)) {}

DisplayLink::~DisplayLink() = default;

void DisplayLink::addToRunLoop() {
    assertMainThread();
    // An invalidated link can't be started again, and a running one must not queue a second chain
    // of blocks.
    if (!valid_ || running_) {
        return;
    }
    running_ = true;
    // The first frame comes one full frame after the start, not at once.
    nextFrame_ = clockSeconds() + duration();
    scheduleNext();
}

void DisplayLink::invalidate() {
    assertMainThread();
    valid_ = false;
    running_ = false;
    // Lets go of whatever the action captured. A block still queued does no harm: it finds valid_
    // false, fires nothing and queues nothing.
    action_ = nullptr;
}

void DisplayLink::scheduleNext() {
    // The queue holds the link only weakly: dropping the link stops it.
    std::weak_ptr<DisplayLink> weak = shared_from_this();
    // Zero when the frame is already overdue, so the delay is never negative.
    const double delay = std::max(0.0, nextFrame_ - clockSeconds());
    fnd::DispatchQueue::main().asyncAfter(delay, [weak] {
        if (auto link = weak.lock()) {
            link->fireDueFrames();
        }
    });
}

void DisplayLink::fireDueFrames() {
    // A tiny tolerance keeps sums of frame durations from missing a frame.
    while (valid_ && running_ && clockSeconds() + 1e-9 >= nextFrame_) {
        // Checked before each frame, so even in the middle of catching up no action runs once the
        // target is gone.
        if (target_.expired()) {
            invalidate();
            return;
        }
        // Counts on from the due time and not from now, so late blocks don't add up to a drift.
        nextFrame_ += duration();
        ++frames_;
        // The action may invalidate the link.
        auto action = action_;
        if (action) {
            // Calls the local copy, because invalidate() clears action_ and would otherwise
            // destroy the function while it runs.
            action(*this);
        }
    }
    if (valid_ && running_) {
        scheduleNext();
    }
}

}  // namespace ui
