/*
 * Carries each touch from finger down to lift or cancellation. Beginning a touch finds its view
 * and gathers recognisers; each later change updates the touch and goes through the same delivery,
 * recognisers first and then the view. Every delivery ends with a clean-up that drops finished
 * touches, remembers taps and lets go of idle recognisers. Recognisers are held weakly, so the
 * router does not keep them alive.
 */
#include "platform/ui/TouchRouter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Measured in seconds from the lift of the last tap to the next finger down.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 40;
// A finger that travelled further than this between down and up did not tap.
constexpr double kTapMovement = 10;

double distanceBetween(const fnd::Point& a, const fnd::Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A recogniser in any other state is neither gathered for a new touch nor told of a change to one
// it already follows.
bool takesTouches(GestureRecognizerState state) {
    return state == GestureRecognizerState::Possible || state == GestureRecognizerState::Began ||
           state == GestureRecognizerState::Changed;
}

}  // namespace

TouchRouter& TouchRouter::shared() {
    static TouchRouter router;
    return router;
}

std::shared_ptr<Touch> TouchRouter::beginTouch(const std::shared_ptr<Window>& window,
                                               const fnd::Point& point) {
    assertMainThread();
    auto touch = create<Touch>();
    const double now = Animation::now();
    touch->window_ = window;
    touch->startLocation_ = point;
    touch->location_ = point;
    touch->previousLocation_ = point;
    touch->timestamp_ = now;
    touch->phase_ = TouchPhase::Began;
    // After a single tap lifted at 1.0 s, a touch at 1.3 s within 40 points of it in the same
    // window gets count 2; one at 1.4 s keeps the default of 1.
    if (lastTapWindow_.lock() == window && now - lastTapTime_ <= kMultiTapInterval &&
        distanceBetween(point, lastTapLocation_) <= kMultiTapDistance) {
        touch->tapCount_ = lastTapCount_ + 1;
    }
    const bool ignoring = Application::sharedApplication()->isIgnoringInteractionEvents();
    // While interaction is ignored the touch is still made and tracked, but has no view and so
    // gathers no recognisers.
    std::shared_ptr<View> hit = window && !ignoring ? window->hitTest(point) : nullptr;
    touch->view_ = hit;
    for (auto view = hit; view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            if (!recognizer->isEnabled() || !takesTouches(recognizer->state())) {
                continue;
            }
            auto delegate = recognizer->delegate();
            // The delegate is handed the touch itself, so its window, location, tap count and view
            // have to be filled in before this loop.
            if (delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch)) {
                continue;
            }
            touch->recognizers_.push_back(recognizer);
            // A recogniser may already take part through another finger; listing it once keeps the
            // clean-up from visiting it twice.
            const bool known =
                std::any_of(participants_.begin(), participants_.end(),
                            [&](const auto& weak) { return weak.lock() == recognizer; });
            if (!known) {
                participants_.push_back(recognizer);
            }
        }
    }
    // Registered before delivery so that cancelTouchesInViewFor, which searches touches_, can find
    // this touch if it is called from a handler.
    touches_.push_back(touch);
    deliver(touch);
    return touch;
}

void TouchRouter::moveTouch(const std::shared_ptr<Touch>& touch, const fnd::Point& point) {
    assertMainThread();
    // A touch that is over stays over: late moves, and repeated ends or cancels below, deliver
    // nothing.
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled) {
        return;
    }
    touch->previousLocation_ = touch->location_;
    touch->location_ = point;
    touch->timestamp_ = Animation::now();
    touch->phase_ = TouchPhase::Moved;
    deliver(touch);
}

void TouchRouter::endTouch(const std::shared_ptr<Touch>& touch) {
    assertMainThread();
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled) {
        return;
    }
    // Lifting brings no new point, so the previous and current locations become equal and the last
    // move is not seen twice.
    touch->previousLocation_ = touch->location_;
    touch->timestamp_ = Animation::now();
    touch->phase_ = TouchPhase::Ended;
    deliver(touch);
}

void TouchRouter::cancelTouch(const std::shared_ptr<Touch>& touch) {
    assertMainThread();
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled) {
        return;
    }
    touch->timestamp_ = Animation::now();
    touch->phase_ = TouchPhase::Cancelled;
    deliver(touch);
}

// Runs the handlers on a copied list of strong references, so a handler may change the touch's
// recognisers or release one without upsetting the loop.
void TouchRouter::deliver(const std::shared_ptr<Touch>& touch) {
    const TouchSet touches{touch};
    for (const auto& recognizer : touch->gestureRecognizers()) {
        // Asked again for each phase, since a recogniser may have finished or been disabled since
        // it was gathered, even by a handler earlier in this loop.
        if (!recognizer->isEnabled() || !takesTouches(recognizer->state())) {
            continue;
        }
        switch (touch->phase_) {
            case TouchPhase::Began:
                recognizer->touchesBegan(touches);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                recognizer->touchesMoved(touches);
                break;
            case TouchPhase::Ended:
                recognizer->touchesEnded(touches);
                break;
            case TouchPhase::Cancelled:
                recognizer->touchesCancelled(touches);
                break;
        }
    }
    auto view = touch->view();
    // Read only after the recognisers have run, as one of them may have taken the touch from the
    // view during this same phase.
    if (view && !touch->cancelledForView_) {
        switch (touch->phase_) {
            case TouchPhase::Began:
                view->touchesBegan(touches);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                view->touchesMoved(touches);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(touches);
                break;
            case TouchPhase::Cancelled:
                // Set before the call, so that a cancelTouchesInViewFor made from inside the
                // handler does not cancel the view a second time.
                touch->cancelledForView_ = true;
                view->touchesCancelled(touches);
                break;
        }
    }
    finishDelivery(touch);
}

void TouchRouter::finishDelivery(const std::shared_ptr<Touch>& touch) {
    const bool over = touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled;
    if (over) {
        // The touch leaves the recognisers only now, after their handlers for its last phase have
        // run.
        for (const auto& recognizer : touch->gestureRecognizers()) {
            std::erase(recognizer->touches_, touch);
        }
        std::erase(touches_, touch);
        // Only the straight distance from start to lift counts, not the path between. Drags and
        // cancelled touches leave the remembered tap as it was.
        if (touch->phase_ == TouchPhase::Ended &&
            distanceBetween(touch->location_, touch->startLocation_) <= kTapMovement) {
            lastTapWindow_ = touch->window_;
            lastTapTime_ = touch->timestamp_;
            lastTapLocation_ = touch->location_;
            lastTapCount_ = touch->tapCount_;
        }
    }
    // Goes through all participants, not just this touch's, as one may be waiting on another's
    // outcome. It comes before the pruning below, which goes by the state it leaves.
    for (const auto& recognizer : participants()) {
        recognizer->resetIfFinished();
    }
    // Keep those that follow touches or wait for another to fail.
    std::erase_if(participants_, [](const std::weak_ptr<GestureRecognizer>& weak) {
        auto recognizer = weak.lock();
        return !recognizer || (recognizer->state() == GestureRecognizerState::Possible &&
                               recognizer->touches_.empty() && !recognizer->pendingState_);
    });
}

std::vector<std::shared_ptr<GestureRecognizer>> TouchRouter::participants() const {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    for (const auto& weak : participants_) {
        if (auto recognizer = weak.lock()) {
            out.push_back(std::move(recognizer));
        }
    }
    return out;
}

void TouchRouter::cancelTouchesInViewFor(const GestureRecognizer& recognizer) {
    // Walks a copy, because a view's handler may end touches and so change touches_.
    for (const auto& touch : TouchSet(touches_)) {
        if (touch->cancelledForView_) {
            continue;
        }
        const bool follows =
            std::any_of(touch->recognizers_.begin(), touch->recognizers_.end(),
                        [&](const auto& weak) { return weak.lock().get() == &recognizer; });
        if (!follows) {
            continue;
        }
        touch->cancelledForView_ = true;
        if (auto view = touch->view()) {
            view->touchesCancelled({touch});
        }
    }
}

// Recognisers are reset while the list still names them. With the tap count at 0, the next touch
// counts 1 even if the other tap checks were to pass.
void TouchRouter::reset() {
    for (const auto& recognizer : participants()) {
        recognizer->reset();
    }
    touches_.clear();
    participants_.clear();
    lastTapWindow_.reset();
    lastTapTime_ = 0;
    lastTapCount_ = 0;
}

}  // namespace ui
