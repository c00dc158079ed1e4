#pragma once

#include "platform/graphics/Color.h"

namespace ui {

// The plain look that navigation bars and toolbars share when nothing was set.
inline const cg::Color kDefaultBarColor(0.97, 0.97, 0.97, 1);
inline const cg::Color kDefaultBarShadowColor(0, 0, 0, 0.3);

}  // namespace ui
