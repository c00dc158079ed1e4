/*
 * Lightens or darkens a colour by laying it at alpha 0.7 over opaque white or black, using the
 * shared blend.
 */
#include "app/kit/uikit/views/UIColorDarkerLighter.h"

#include <cmath>
#include <limits>

namespace orv {

cg::Color UIColorDarkerLighter::ov_lighterColor(const cg::Color& color) {
    return ov_blendWithColor(color.colorWithAlphaComponent(0.7), cg::Color::white());
}

cg::Color UIColorDarkerLighter::ov_darkerColor(const cg::Color& color) {
    return ov_blendWithColor(color.colorWithAlphaComponent(0.7), cg::Color::black());
}

cg::Color UIColorDarkerLighter::ov_blendWithColor(const cg::Color& color, const cg::Color& other) {
    double r1 = 0, g1 = 0, b1 = 0, a1 = 0;
    double r2 = 0, g2 = 0, b2 = 0, a2 = 0;
    // If either colour lacks components the top one is returned, even when only `other` is the
    // pattern.
    if (!color.getRed(&r1, &g1, &b1, &a1) || !other.getRed(&r2, &g2, &b2, &a2)) {
        return color;
    }
    const double alpha = a2 * (1 - a1) + a1;
    if (std::fabs(alpha) < std::numeric_limits<double>::epsilon()) {
        return cg::Color(0, 0, 0, alpha);
    }
    // Weights by alpha, then divides by the total: lightened red has green (0 * 0.7 + 1 * 0.3) / 1
    // = 0.3.
    auto channel = [&](double c1, double c2) { return (c1 * a1 + c2 * a2 * (1 - a1)) / alpha; };
    return cg::Color(channel(r1, r2), channel(g1, g2), channel(b1, b2), alpha);
}

}  // namespace orv
