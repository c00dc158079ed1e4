#pragma once

#include "platform/graphics/Color.h"

namespace orv {

// Lighter and darker variants of a colour, made by compositing.
class UIColorDarkerLighter {
public:
    // The colour at alpha 0.7 over white, and over black.
    static cg::Color ov_lighterColor(const cg::Color& color);
    static cg::Color ov_darkerColor(const cg::Color& color);
    // `color` composited over `other` (source over); a pattern colour, which
    // has no components, is answered unchanged. Two fully transparent colours
    // give transparent black.
    static cg::Color ov_blendWithColor(const cg::Color& color, const cg::Color& other);
};

}  // namespace orv
