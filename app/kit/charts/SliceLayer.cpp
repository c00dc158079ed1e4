/*
 * Keeps a pie slice's two angles and connects them to the layer's keyed animation. A key's value
 * is read and written through the overrides, and both angle setters ask for a redraw, so an
 * animated step and a direct change end in the same drawing request. Other keys fall through to
 * ShapeLayer.
 */
#include "app/kit/charts/SliceLayer.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/ui/TextLayer.h"

namespace orv {

void SliceLayer::setStartAngle(double angle) {
    startAngle_ = angle;
    setNeedsDisplay();
}

void SliceLayer::setEndAngle(double angle) {
    endAngle_ = angle;
    setNeedsDisplay();
}

std::shared_ptr<ui::TextLayer> SliceLayer::label() const {
    if (sublayers().empty()) {
        return nullptr;
    }
    // The front sublayer must be the text layer; one of another type gives null here.
    return std::dynamic_pointer_cast<ui::TextLayer>(sublayers().front());
}

std::optional<ui::AnimationValue> SliceLayer::valueForKey(const std::string& key) const {
    if (key == "startAngle") {
        return startAngle_;
    }
    if (key == "endAngle") {
        return endAngle_;
    }
    return ShapeLayer::valueForKey(key);
}

void SliceLayer::setValueForKey(const std::string& key, const ui::AnimationValue& value) {
    // An angle key holding something other than a double goes to ShapeLayer, which avoids a
    // throwing std::get.
    if (key == "startAngle" && std::holds_alternative<double>(value)) {
        setStartAngle(std::get<double>(value));
    } else if (key == "endAngle" && std::holds_alternative<double>(value)) {
        setEndAngle(std::get<double>(value));
    } else {
        ShapeLayer::setValueForKey(key, value);
    }
}

bool SliceLayer::needsDisplayForKey(const std::string& key) const {
    return key == "startAngle" || key == "endAngle" || ShapeLayer::needsDisplayForKey(key);
}

std::string SliceLayer::description() const {
    char text[160];
    // Angles are kept in radians and printed in degrees: pi / 2 appears as 90.
    std::snprintf(text, sizeof text, "value:%f, percentage:%0.0f, start:%f, end:%f", value_,
                  percentage_, startAngle_ * 180 / std::numbers::pi,
                  endAngle_ * 180 / std::numbers::pi);
    return text;
}

void SliceLayer::createArcAnimationForKey(const std::string& key, double from, double to,
                                          std::weak_ptr<ui::AnimationDelegate> delegate) {
    auto animation = ui::BasicAnimation::animationWithKeyPath(key);
    double start = from;
    if (shown_) {
        // Starting from the presented angle lets an interrupted animation continue without a jump;
        // without one, `from` stays.
        if (auto presented = presentationValueForKey(key)) {
            start = std::get<double>(*presented);
        }
    }
    animation->setFromValue(start);
    animation->setToValue(to);
    animation->setDelegate(std::move(delegate));
    animation->setTimingFunction(ui::TimingFunction::Default);
    addAnimation(animation, key);
    // The animation changes only what is presented, so the slice's own angle is set too and
    // remains after it ends.
    setValueForKey(key, to);
}

}  // namespace orv
