/*
 * Runs the state machine of a gesture recogniser and settles conflicts with the other participants
 * of the touch router. A subclass calls setState; leaving Possible for Began or Ended goes through
 * shouldBegin, is parked in pendingState_ and is then judged by requirementSettled. enterState
 * carries out the change, sends actions and wakes recognisers that were waiting for this one. A
 * finished recogniser returns to Possible through reset once touches_ is empty.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

using State = GestureRecognizerState;

bool isRecognizing(State state) {
    return state == State::Began || state == State::Changed || state == State::Ended;
}

bool isOver(State state) {
    return state == State::Ended || state == State::Cancelled || state == State::Failed;
}

}  // namespace

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        return;
    }
    // Dropping the parked state first keeps a disabled recogniser from starting when another one
    // fails later.
    pendingState_.reset();
    if (state_ == State::Began || state_ == State::Changed) {
        enterState(State::Cancelled);
    } else if (state_ == State::Possible && !touches_.empty()) {
        enterState(State::Failed);
    }
    // The touches are cleared after enterState so that actions can still read their locations.
    // While touches remained, enterState could not reset the recogniser, hence the second try
    // below.
    touches_.clear();
    resetIfFinished();
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
    if (other && other.get() != this) {
        failureRequirements_.push_back(other);
    }
}

bool GestureRecognizer::isRequiredToWaitFor(const GestureRecognizer& other) const {
    for (const auto& required : failureRequirements_) {
        // An expired requirement locks to null and so matches nothing.
        if (required.lock().get() == &other) {
            return true;
        }
    }
    return false;
}

size_t GestureRecognizer::numberOfTouches() const {
    return touches_.size();
}

fnd::Point GestureRecognizer::locationInView(const View* view) const {
    // Without touches the last known window location stands in. It is returned unconverted when no
    // view is given or the recogniser's view is not in a window.
    if (touches_.empty()) {
        auto own = this->view();
        auto window = own ? own->window() : nullptr;
        if (view == nullptr || !window) {
            return lastLocation_;
        }
        return view->convertPointFromView(lastLocation_, window.get());
    }
    double x = 0;
    double y = 0;
    // The plain average of the touches: (10, 20) and (30, 40) give (20, 30).
    for (const auto& touch : touches_) {
        const fnd::Point point = touch->locationInView(view);
        x += point.x;
        y += point.y;
    }
    const auto count = static_cast<double>(touches_.size());
    return {x / count, y / count};
}

fnd::Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    // An index past the end falls back to the centre instead of failing.
    if (index >= touches_.size()) {
        return locationInView(view);
    }
    return touches_[index]->locationInView(view);
}

bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer& /*other*/) const {
    return true;
}

bool GestureRecognizer::canBePreventedByGestureRecognizer(
    const GestureRecognizer& /*other*/) const {
    return true;
}

void GestureRecognizer::touchesBegan(const TouchSet& touches) {
    for (const auto& touch : touches) {
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) {
            touches_.push_back(touch);
        }
        lastLocation_ = touch->windowLocation();
    }
}

void GestureRecognizer::noteLocations(const TouchSet& touches) {
    for (const auto& touch : touches) {
        lastLocation_ = touch->windowLocation();
    }
}

void GestureRecognizer::touchesMoved(const TouchSet& touches) {
    noteLocations(touches);
}

void GestureRecognizer::touchesEnded(const TouchSet& touches) {
    noteLocations(touches);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches) {
    noteLocations(touches);
    // A gesture under way ends as Cancelled, which sends actions; one that had not started becomes
    // Failed, which sends none.
    if (state_ == State::Began || state_ == State::Changed) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible) {
        setState(State::Failed);
    }
}

void GestureRecognizer::reset() {
    // Set directly rather than through enterState, so going back to Possible sends no action and
    // wakes nobody.
    state_ = State::Possible;
    pendingState_.reset();
    touches_.clear();
}

bool GestureRecognizer::shouldBegin() {
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
        return false;
    }
    auto own = view();
    if (yieldsToControls()) {
        for (const auto& touch : touches_) {
            // The walk goes up from the touched view and stops before the recogniser's own view,
            // so a control does not block a recogniser attached to the control itself. Disabled
            // controls are passed over.
            for (auto v = touch->view(); v && v != own; v = v->superview()) {
                auto control = std::dynamic_pointer_cast<Control>(v);
                if (control && control->isEnabled() && control->isUserInteractionEnabled()) {
                    return false;
                }
            }
        }
    }
    return !own || own->gestureRecognizerShouldBegin(*this);
}

// The wait can come from three places: a stored requirement, this recogniser's delegate or the
// other's delegate. The delegates are asked anew on each call, so the answer can change during a
// gesture.
bool GestureRecognizer::mustWaitFor(GestureRecognizer& other) {
    if (&other == this) {
        return false;
    }
    for (const auto& weak : failureRequirements_) {
        if (weak.lock().get() == &other) {
            return true;
        }
    }
    if (auto d = delegate();
        d && d->gestureRecognizerShouldRequireFailureOfGestureRecognizer(*this, other)) {
        return true;
    }
    auto otherDelegate = other.delegate();
    return otherDelegate &&
           otherDelegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(other, *this);
}

bool GestureRecognizer::mayRecognizeWith(GestureRecognizer& other) {
    // One delegate saying yes is enough; the other's delegate is asked only when this one's gives
    // no yes.
    if (auto d = delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) {
        return true;
    }
    auto otherDelegate = other.delegate();
    return otherDelegate &&
           otherDelegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
               other, *this);
}

void GestureRecognizer::setState(GestureRecognizerState state) {
    // Changed may repeat, because each move of a continuous gesture sends actions again. Repeating
    // another state does nothing.
    if (isOver(state_) || (state == state_ && state != State::Changed)) {
        // A finished gesture waits for its reset; nothing moves it before.
        return;
    }
    if (state_ != State::Possible || (state != State::Began && state != State::Ended)) {
        if (state_ == State::Possible && state == State::Failed) {
            pendingState_.reset();
        }
        enterState(state);
        return;
    }
    // If Began is parked and Ended follows, the recogniser goes straight to Ended when the wait is
    // over. shouldBegin is not asked a second time.
    if (pendingState_) {
        // Already waiting for another to fail: the latest wish counts.
        pendingState_ = state;
        return;
    }
    if (!enabled_ || !shouldBegin()) {
        enterState(State::Failed);
        return;
    }
    pendingState_ = state;
    requirementSettled();
}

void GestureRecognizer::requirementSettled() {
    if (!pendingState_ || state_ != State::Possible) {
        return;
    }
    // Actions and delegates run below and may drop the last outside reference, so this one keeps
    // the recogniser alive until the method returns.
    const auto keep = self<GestureRecognizer>();
    const auto participants = TouchRouter::shared().participants();
    for (const auto& other : participants) {
        if (other.get() == this || !mustWaitFor(*other)) {
            continue;
        }
        // pendingState_ stays set here; when the other one fails or recognises, its enterState
        // calls this method again. A required recogniser that has Failed or was Cancelled no
        // longer holds this one back.
        if (other->state_ == State::Possible) {
            return;  // still waiting
        }
        if (isRecognizing(other->state_)) {
            pendingState_.reset();
            enterState(State::Failed);
            return;
        }
    }
    // One that has begun and may not recognise together with this one wins.
    for (const auto& other : participants) {
        if (other.get() == this || mayRecognizeWith(*other)) {
            continue;
        }
        if ((other->state_ == State::Began || other->state_ == State::Changed) &&
            other->canPreventGestureRecognizer(*this) &&
            canBePreventedByGestureRecognizer(*other)) {
            pendingState_.reset();
            enterState(State::Failed);
            return;
        }
    }
    const State next = *pendingState_;
    // Cleared before the others are failed: their enterState calls back into recognisers waiting
    // for them, possibly this one, and an empty pendingState_ makes that nested call return at
    // once.
    pendingState_.reset();
    for (const auto& other : participants) {
        if (other.get() == this || mayRecognizeWith(*other)) {
            continue;
        }
        // Those waiting for this recogniser are left out here. They are told by enterState below,
        // where they see that it has recognised and fail themselves.
        if (other->state_ == State::Possible && canPreventGestureRecognizer(*other) &&
            other->canBePreventedByGestureRecognizer(*this) && !other->mustWaitFor(*this)) {
            other->pendingState_.reset();
            other->enterState(State::Failed);
        }
    }
    enterState(next);
}

void GestureRecognizer::enterState(GestureRecognizerState state) {
    const auto keep = self<GestureRecognizer>();
    const State previous = state_;
    // Stored before the actions are sent, so a handler that asks for state() sees the new one.
    state_ = state;
    if (state == State::Began || state == State::Changed || state == State::Ended ||
        state == State::Cancelled) {
        actions_.send(*this, 1);
    }
    // Happens on leaving Possible, so a pan cancels the view's touches at Began and not again at
    // every Changed.
    if (previous == State::Possible && isRecognizing(state) && cancelsTouchesInView_) {
        cancelTouchesInView();
    }
    if (previous == State::Possible && (state == State::Failed || isRecognizing(state))) {
        // Those that waited for this one to fail learn how it went.
        for (const auto& other : TouchRouter::shared().participants()) {
            if (other.get() != this && other->pendingState_ && other->mustWaitFor(*this)) {
                other->requirementSettled();
            }
        }
    }
    // Kept last: a tap whose touches are gone would be reset to Possible here, and recognisers
    // asked after that would go on waiting instead of failing.
    resetIfFinished();
}

void GestureRecognizer::resetIfFinished() {
    // While a finger is still down, a finished recogniser stays in its end state, and setState
    // ignores further requests.
    if (isOver(state_) && touches_.empty()) {
        reset();
    }
}

void GestureRecognizer::cancelTouchesInView() {
    TouchRouter::shared().cancelTouchesInViewFor(*this);
}

}  // namespace ui
