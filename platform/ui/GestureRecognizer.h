#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TargetActions.h"

namespace ui {

class GestureRecognizer;
class Touch;

// The states of a recogniser, with the platform's values. Discrete gestures
// (taps) go from possible to recognised (= ended); continuous ones (pans,
// long presses) through began and changed to ended or cancelled. Failed and
// the end states go back to possible once the touches are over.
enum class GestureRecognizerState : int64_t {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

// What a recogniser asks its delegate (every answer has a default). The
// methods join the platform's first two keywords, as the table and text
// delegates do.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Asked when the recogniser would leave the possible state; false makes
    // it fail instead.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
    // Asked before the recogniser sees a new touch; false keeps the touch
    // from it.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/,
                                                     const Touch& /*touch*/) {
        return true;
    }
    // True lets the two recognise together; otherwise the one that
    // recognises first makes the other fail.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer& /*recognizer*/, GestureRecognizer& /*other*/) {
        return false;
    }
    // True makes the recogniser wait until `other` failed (and fail when
    // `other` recognises).
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(
        GestureRecognizer& /*recognizer*/, GestureRecognizer& /*other*/) {
        return false;
    }
    // True makes `other` wait until this recogniser failed.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        GestureRecognizer& /*recognizer*/, GestureRecognizer& /*other*/) {
        return false;
    }
};

// The base of the gesture recognisers: attached to a view, it sees the
// touches that begin in that view or its subviews (before the view itself
// does), moves through its states as its subclass decides, and sends its
// actions at every change of state except to possible and failed.
//
// The touch router gathers the recognisers of a touch; the rules between
// them live here, when a subclass leaves the possible state:
// - the delegate's and the view's gestureRecognizerShouldBegin may refuse
//   (the recogniser fails);
// - a recogniser that must wait for another to fail stays possible until
//   the other fails (then it goes on) or recognises (then it fails);
// - the first to recognise makes the others fail (or, when they had begun,
//   keeps itself from beginning) unless a delegate lets them recognise
//   together;
// - with cancelsTouchesInView (the default), the hit view is told that its
//   touches are cancelled and hears no more of them.
// Delays of touch delivery (delaysTouchesBegan/Ended) are kept but not
// applied: views get their touches at once.
class GestureRecognizer : public Object {
public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    GestureRecognizerState state() const { return state_; }

    // Actions, sent at every change of state to began, changed, ended or
    // cancelled. The target form holds the target weakly.
    ActionToken addAction(Action action) { return actions_.add(1, std::move(action)); }
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)(GestureRecognizer&)) {
        return actions_.addTarget(target, method, 1);
    }
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)()) {
        return actions_.addTarget(target, method, 1);
    }
    void removeAction(const ActionToken& token) { actions_.remove(token); }
    // Removes every action of `target` (every action for null).
    void removeTarget(const void* target) { actions_.removeTarget(target, 1); }
    size_t actionCount() const { return actions_.count(); }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The view it is attached to (see View::addGestureRecognizer).
    std::shared_ptr<View> view() const { return view_.lock(); }

    bool isEnabled() const { return enabled_; }
    // Disabling a recogniser in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Makes this recogniser wait for `other` to fail before it recognises.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    // Whether it was made to wait for `other` that way.
    bool isRequiredToWaitFor(const GestureRecognizer& other) const;

    // The touches it follows now, and where they are: the centre of the
    // touches (the last one, once they have lifted) in `view`'s coordinates.
    size_t numberOfTouches() const;
    fnd::Point locationInView(const View* view) const;
    fnd::Point locationOfTouch(size_t index, const View* view) const;

    // Whether this recogniser may make `other` fail, and may be made to fail
    // by it; both true by default.
    virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;

    // Touches, as the router delivers them (subclasses override, calling the
    // base first).
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);
    // Back to the possible state after a gesture: subclasses forget what they
    // gathered (calling the base first).
    virtual void reset();

protected:
    // True for recognisers that give way to a control under the touch (a
    // single tap over a button lets the button act instead).
    virtual bool yieldsToControls() const { return false; }
    // Moves the state as the platform allows, applying the rules above.
    void setState(GestureRecognizerState state);
    // The touches this recogniser follows (lifted ones dropped).
    const TouchSet& trackedTouches() const { return touches_; }

private:
    friend class View;
    friend class TouchRouter;

    void noteLocations(const TouchSet& touches);
    bool shouldBegin();
    // The recognisers this one must wait for.
    bool mustWaitFor(GestureRecognizer& other);
    bool mayRecognizeWith(GestureRecognizer& other);
    void enterState(GestureRecognizerState state);
    // A recogniser it was waiting for has failed or recognised.
    void requirementSettled();
    // Back to possible when its gesture is over and no touch remains.
    void resetIfFinished();
    void cancelTouchesInView();

    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    // The state a subclass asked for while the recogniser waits for another
    // to fail.
    std::optional<GestureRecognizerState> pendingState_;
    TargetActions<GestureRecognizer> actions_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::weak_ptr<View> view_;
    std::vector<std::weak_ptr<GestureRecognizer>> failureRequirements_;
    TouchSet touches_;
    fnd::Point lastLocation_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    std::string name_;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

}  // namespace ui
