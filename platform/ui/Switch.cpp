/*
 * Keeps the state of an on/off control and paints it. User and code changes both pass through
 * setOn, which asks for a redraw; the event is sent by the touch path alone. draw() builds the
 * whole picture anew from the state, the tints and whether the control is enabled.
 */
#include "platform/ui/Switch.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Appearance.h"

namespace ui {
namespace {
// The platform's green of a switch that is on.
const cg::Color kDefaultOnTint(0.204, 0.780, 0.349, 1);
}  // namespace

Switch::Switch(const fnd::Rect& frame)
    : Control(fnd::Rect(frame.origin.x, frame.origin.y, kWidth, kHeight)) {}

void Switch::setOn(bool on, bool animated) {
    // Setting the state it already has does nothing, not even a redraw.
    if (on == on_) {
        return;
    }
    on_ = on;
    if (animated) {
        // A weak pointer, so that the animation block does not keep the switch alive.
        std::weak_ptr<Switch> weak = self<Switch>();
        animateWithDuration(0.25, [weak] {
            if (auto self = weak.lock()) {
                self->setNeedsDisplay();
            }
        });
    }
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "onTintColor");
    onTintColor_ = std::move(color);
    setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "thumbTintColor");
    thumbTintColor_ = std::move(color);
    setNeedsDisplay();
}

void Switch::setFrame(const fnd::Rect& frame) {
    Control::setFrame(fnd::Rect(frame.origin.x, frame.origin.y, kWidth, kHeight));
}

fnd::Size Switch::intrinsicContentSize() const {
    return {kWidth, kHeight};
}

fnd::Size Switch::sizeThatFits(const fnd::Size& /*size*/) const {
    return {kWidth, kHeight};
}

void Switch::endTrackingWithTouch(const Touch& touch) {
    Control::endTrackingWithTouch(touch);
    if (!isTouchInside()) {
        return;
    }
    // The state changes before the event goes out, so handlers read the new value from isOn().
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    // Half a point in from each edge leaves a 50 x 30 track with a corner radius of 15, and keeps
    // the 1-point outline, which straddles the path, inside the bounds.
    const fnd::Rect track = cg::insetBy(fnd::Rect(0, 0, kWidth, kHeight), 0.5, 0.5);
    cg::Path trackShape = cg::Path::roundedRect(track, track.height() / 2);
    trackShape.setLineWidth(1);
    if (on_) {
        context.setFillColor(onTintColor_.value_or(kDefaultOnTint));
        context.fill(trackShape);
    } else {
        context.setFillColor(cg::Color::white(0.91));
        context.fill(trackShape);
        context.setStrokeColor(cg::Color::white(0.85));
        context.stroke(trackShape);
    }
    // The knob is 27 points across with a margin of 2. Its left edge is at 2 when off and at 51 -
    // 2 - 27 = 22 when on.
    const double thumb = kHeight - 4;
    const fnd::Rect knob(on_ ? kWidth - 2 - thumb : 2, 2, thumb, thumb);
    context.setFillColor(thumbTintColor_.value_or(cg::Color::white()));
    cg::Path knobShape = cg::Path::oval(knob);
    knobShape.setLineWidth(0.5);
    context.fill(knobShape);
    context.setStrokeColor(cg::Color::white(0.75));
    context.stroke(knobShape);
    // Drawn last, so the half-transparent white fades the knob as well as the track.
    if (!isEnabled()) {
        context.setFillColor(cg::Color::white(1, 0.5));
        context.fill(trackShape);
    }
}

void Switch::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    attributes.emplace_back("on", on_ ? "YES" : "NO");
}

}  // namespace ui
