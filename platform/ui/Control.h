#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/TargetActions.h"
#include "platform/ui/View.h"

namespace ui {

// The states of a control (bits, with the platform's values).
using ControlState = uint64_t;
namespace ControlStates {
inline constexpr ControlState Normal = 0;
inline constexpr ControlState Highlighted = 1 << 0;
inline constexpr ControlState Disabled = 1 << 1;
inline constexpr ControlState Selected = 1 << 2;
inline constexpr ControlState Focused = 1 << 3;
}  // namespace ControlStates

// The events a control sends actions for (bits, with the platform's values).
using ControlEvents = uint64_t;
namespace ControlEvent {
inline constexpr ControlEvents TouchDown = 1 << 0;
inline constexpr ControlEvents TouchDownRepeat = 1 << 1;
inline constexpr ControlEvents TouchDragInside = 1 << 2;
inline constexpr ControlEvents TouchDragOutside = 1 << 3;
inline constexpr ControlEvents TouchDragEnter = 1 << 4;
inline constexpr ControlEvents TouchDragExit = 1 << 5;
inline constexpr ControlEvents TouchUpInside = 1 << 6;
inline constexpr ControlEvents TouchUpOutside = 1 << 7;
inline constexpr ControlEvents TouchCancel = 1 << 8;
inline constexpr ControlEvents ValueChanged = 1 << 12;
inline constexpr ControlEvents PrimaryActionTriggered = 1 << 13;
inline constexpr ControlEvents EditingDidBegin = 1 << 16;
inline constexpr ControlEvents EditingChanged = 1 << 17;
inline constexpr ControlEvents EditingDidEnd = 1 << 18;
inline constexpr ControlEvents EditingDidEndOnExit = 1 << 19;
inline constexpr ControlEvents AllTouchEvents = 0x00000FFF;
inline constexpr ControlEvents AllEditingEvents = 0x000F0000;
inline constexpr ControlEvents AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

enum class ContentHorizontalAlignment : int64_t {
    Center = 0,
    Left = 1,
    Right = 2,
    Fill = 3,
    Leading = 4,
    Trailing = 5,
};
enum class ContentVerticalAlignment : int64_t { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// The base of buttons, fields, switches and the like: enabled, selected and
// highlighted state (each setter overridable; overrides call the base), the
// alignment of the content, and target-action: actions registered for
// control events and sent when they happen.
//
// Touches are tracked as the platform does: touch-down highlights the
// control and sends TouchDown (TouchDownRepeat for the later taps of a
// multi-tap); moves send the drag events, highlighting the control while the
// finger stays within 70 points of its bounds; lifting sends TouchUpInside
// (there) or TouchUpOutside; a cancelled touch sends TouchCancel. A
// disabled control passes its touches on to its next responder.
class Control : public View {
public:
    using View::View;
    using Action = std::function<void(Control& sender)>;

    // MARK: target-action
    // Registers `action` for `events`; the token removes it again.
    ActionToken addAction(ControlEvents events, Action action);
    ActionToken addAction(ControlEvents events, std::function<void()> action);
    // `method` of `target`, held weakly: the action of a gone target is
    // skipped and dropped.
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)(Control&),
                          ControlEvents events) {
        return actions_.addTarget(target, method, events);
    }
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)(),
                          ControlEvents events) {
        return actions_.addTarget(target, method, events);
    }
    void removeAction(const ActionToken& token) { actions_.remove(token); }
    // Drops `events` from the actions of `target` (of every action for null).
    void removeTarget(const void* target, ControlEvents events) {
        actions_.removeTarget(target, events);
    }
    // The live targets, and the events some action answers.
    std::vector<std::shared_ptr<void>> allTargets() const { return actions_.targets(); }
    ControlEvents allControlEvents() const { return actions_.allEvents(); }
    // Sends the actions of `events` now, as if they happened.
    virtual void sendActionsForControlEvents(ControlEvents events);

    // MARK: tracking
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Hooks of touch tracking; beginTracking answering false stops it.
    virtual bool beginTrackingWithTouch(const Touch& touch);
    virtual bool continueTrackingWithTouch(const Touch& touch);
    virtual void endTrackingWithTouch(const Touch& touch);
    virtual void cancelTrackingWithTouch(const Touch& touch);

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The three flags as state bits.
    ControlState state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);
    // Leading and trailing resolved for the layout direction.
    ContentHorizontalAlignment effectiveContentHorizontalAlignment() const;

    void describeForDump(DumpAttributes& attributes) const override;

protected:
    // Called after the state changed (the control shows its new look).
    virtual void stateDidChange();

private:
    bool touchIsNear(const Touch& touch) const;

    TargetActions<Control> actions_;
    bool tracking_ = false;
    bool touchInside_ = false;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
