/*
 * Turns a colour role into a theme colour by asking UIColorOrvane on each call. A role without its
 * own case gets no colour, so a new role needs one here.
 */
#include "app/domain/goals/ColorFactory.h"

#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

std::optional<cg::Color> ColorFactory::colorWithType(ColorType type) {
    switch (type) {
        case ColorType::tint:
            return UIColorOrvane::tintColor();
        case ColorType::positive:
            return UIColorOrvane::positiveValueColor();
        case ColorType::negative:
            return UIColorOrvane::negativeValueColor();
        case ColorType::neutral:
            return UIColorOrvane::neutralValueColor();
        default:
            return std::nullopt;
    }
}

}  // namespace orv
