#pragma once

#include <optional>

#include "app/shared/goals/ColorType.h"
#include "platform/graphics/Color.h"

namespace orv {

// The theme colour of a colour role of the goal rows: 0 tint, 2 positive, 3 negative,
// 4 neutral; none for 1 (the view keeps its own colour) and for the widgets' own roles.
class ColorFactory {
public:
    static std::optional<cg::Color> colorWithType(ColorType type);
};

}  // namespace orv
