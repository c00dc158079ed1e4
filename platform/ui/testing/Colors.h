#pragma once

#include "platform/graphics/Color.h"

namespace ui::testing {

// Plain opaque colours that tests set and read back.
inline const cg::Color kRed(1, 0, 0);
inline const cg::Color kGreen(0, 1, 0);
inline const cg::Color kBlue(0, 0, 1);

}  // namespace ui::testing
