#pragma once

#include <cstdint>

#include "app/shared/goals/GoalWidgetModel.h"
#include "platform/foundation/Color.h"

namespace orv::widgets {

// The four colours of a progress ring.
struct WKCircularProgressColorModel {
    fnd::Color progressColor;
    fnd::Color overlayProgressColor;
    fnd::Color imageColor;
    fnd::Color fillBackgroundColor;

    // A goal's ring in colour theme `colorTheme`: the arc neutral (role 0) when disabled, else
    // negative (3) or positive (2); the track muted; the picture in the goal's tint role; the
    // disc behind the ring role 6 when negative, else 5.
    static WKCircularProgressColorModel forGoal(const GoalWidgetModel& goal, int64_t colorTheme);
};

}  // namespace orv::widgets
