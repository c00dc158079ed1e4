/*
 * Turns the touches on a control into tracking state, highlighting and control events, and keeps
 * the flags that decide how it looks. Each touch handler works on the first touch of its set,
 * updates the tracking fields, then the highlight, and sends its events last, so actions see the
 * new state. Events leave through one virtual method that hands them to the registered actions. A
 * flag that really changes asks for layout and redraw through one shared hook.
 */
#include "platform/ui/Control.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

void Control::setEnabled(bool enabled) {
    assertMainThread();
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    assertMainThread();
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    assertMainThread();
    // touchesMoved calls this on each move, so the early return keeps a steady drag from asking
    // for layout and redraw again and again.
    if (highlighted == highlighted_) {
        return;
    }
    highlighted_ = highlighted;
    stateDidChange();
}

// Built afresh from the flags on each call, so there is no stored mask to keep in step. A
// disabled, selected control gives 2 | 4 = 6; with no flag raised the result is Normal, 0.
ControlState Control::state() const {
    ControlState state = ControlStates::Normal;
    if (highlighted_) {
        state |= ControlStates::Highlighted;
    }
    if (!enabled_) {
        state |= ControlStates::Disabled;
    }
    if (selected_) {
        state |= ControlStates::Selected;
    }
    return state;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

// Only Leading and Trailing depend on direction: Leading becomes Right in a right-to-left layout
// and Left otherwise. The other values come back unchanged.
ContentHorizontalAlignment Control::effectiveContentHorizontalAlignment() const {
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    switch (horizontalAlignment_) {
        case ContentHorizontalAlignment::Leading:
            return rtl ? ContentHorizontalAlignment::Right : ContentHorizontalAlignment::Left;
        case ContentHorizontalAlignment::Trailing:
            return rtl ? ContentHorizontalAlignment::Left : ContentHorizontalAlignment::Right;
        default:
            return horizontalAlignment_;
    }
}

void Control::stateDidChange() {
    setNeedsLayout();
    setNeedsDisplay();
}

// MARK: target-action

ActionToken Control::addAction(ControlEvents events, Action action) {
    return actions_.add(events, std::move(action));
}

ActionToken Control::addAction(ControlEvents events, std::function<void()> action) {
    // Adapts the action to the signature that takes a sender. Calling an empty std::function would
    // throw, hence the test before the call.
    return actions_.add(events, [action = std::move(action)](Control&) {
        if (action) {
            action();
        }
    });
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    // An action may release the last outside owner of this control; the extra reference keeps
    // `*this` and `actions_` alive until the send returns.
    const auto keep = self<Control>();
    actions_.send(*this, events);
}

// MARK: tracking

namespace {
// How far outside its bounds a finger still counts as inside a control.
constexpr double kTouchSlop = 70;
}  // namespace

bool Control::touchIsNear(const Touch& touch) const {
    // The negative inset grows the rectangle on every side. Bounds of 100 by 44 at the origin
    // reach from -70 to 170 across and from -70 to 114 down.
    return cg::contains(cg::insetBy(bounds(), -kTouchSlop, -kTouchSlop),
                        touch.locationInView(this));
}

bool Control::beginTrackingWithTouch(const Touch& /*touch*/) {
    return true;
}

bool Control::continueTrackingWithTouch(const Touch& /*touch*/) {
    return true;
}

void Control::endTrackingWithTouch(const Touch& /*touch*/) {}

void Control::cancelTrackingWithTouch(const Touch& /*touch*/) {}

void Control::touchesBegan(const TouchSet& touches) {
    if (!enabled_ || touches.empty()) {
        View::touchesBegan(touches);
        return;
    }
    const auto keep = self<Control>();
    const Touch& touch = *touches.front();
    touchInside_ = true;
    tracking_ = beginTrackingWithTouch(touch);
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount() > 1
                                    ? ControlEvent::TouchDown | ControlEvent::TouchDownRepeat
                                    : ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches) {
    if (!enabled_ || touches.empty()) {
        View::touchesMoved(touches);
        return;
    }
    const auto keep = self<Control>();
    const Touch& touch = *touches.front();
    // Saved before it is overwritten, because enter and exit are sent only when the answer
    // changes. Going from inside to outside sends TouchDragOutside | TouchDragExit, 8 | 32 = 40.
    const bool wasInside = touchInside_;
    touchInside_ = touchIsNear(touch);
    setHighlighted(touchInside_);
    // Once a hook answers false, the hooks stay silent until the next touch-down, while the drag
    // events and the highlight go on.
    if (tracking_) {
        tracking_ = continueTrackingWithTouch(touch);
    }
    ControlEvents events =
        touchInside_ ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    if (wasInside != touchInside_) {
        events |= touchInside_ ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    }
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches) {
    if (!enabled_ || touches.empty()) {
        View::touchesEnded(touches);
        return;
    }
    const auto keep = self<Control>();
    const Touch& touch = *touches.front();
    touchInside_ = touchIsNear(touch);
    if (tracking_) {
        endTrackingWithTouch(touch);
    }
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? ControlEvent::TouchUpInside
                                             : ControlEvent::TouchUpOutside);
    touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches) {
    // Unlike the other handlers this one doesn't test `enabled_`, so a control disabled in the
    // middle of a touch still drops its highlight and tracking.
    if (touches.empty() || (!tracking_ && !isHighlighted())) {
        View::touchesCancelled(touches);
        return;
    }
    const auto keep = self<Control>();
    if (tracking_) {
        cancelTrackingWithTouch(*touches.front());
    }
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

void Control::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (!enabled_) {
        attributes.emplace_back("enabled", "NO");
    }
    if (selected_) {
        attributes.emplace_back("selected", "YES");
    }
    if (highlighted_) {
        attributes.emplace_back("highlighted", "YES");
    }
}

}  // namespace ui
