#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/foundation/Geometry.h"

namespace cg {
class Context;
}

namespace orv {

// The built-in icons that reference-list items name by number (101 to 140): template line
// pictograms on a 30-point square, drawn in black so that views show them in their tint.
class CategoryIconArtwork {
public:
    using Painter = std::function<void(cg::Context& context, fnd::Size size)>;
    static constexpr fnd::Size kSize{30, 30};

    // The icon numbers drawn here, ascending.
    static const std::vector<int64_t>& numbers();
    // The painter of an icon number; none for a number not drawn here.
    static Painter painter(int64_t number);
};

}  // namespace orv
