#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Geometry.h"

namespace cg {

// Distances in from the four edges of a rectangle, in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    static EdgeInsets zero() { return {}; }
    static EdgeInsets uniform(double inset) { return {inset, inset, inset, inset}; }

    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }

    // `rect` with these insets taken off its edges.
    fnd::Rect inset(const fnd::Rect& rect) const;

    // The text form "{top, left, bottom, right}".
    std::string toString() const;
    static EdgeInsets fromString(std::string_view text);

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

}  // namespace cg
