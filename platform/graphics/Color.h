#pragma once

#include <memory>

#include "platform/foundation/Color.h"

namespace cg {

class Image;

// A colour as views and drawing take it: an sRGB colour with alpha, or a
// pattern that tiles a picture (with an alpha of its own). Components are
// kept exactly as given, so equality is exact. A plain value.
class Color {
public:
    // The clear colour.
    Color() = default;
    Color(const fnd::Color& rgba) : rgba_(rgba) {}  // NOLINT: a foundation colour is a colour
    Color(double red, double green, double blue, double alpha = 1)
        : rgba_{red, green, blue, alpha} {}

    static Color white(double white, double alpha = 1) { return Color(white, white, white, alpha); }
    static Color clear() { return {}; }
    static Color black() { return Color(0, 0, 0, 1); }
    static Color white() { return Color(1, 1, 1, 1); }
    // A colour that paints `image` tiled from the drawing's origin, at the
    // image's point size.
    static Color patternImage(std::shared_ptr<const Image> image);

    bool isPattern() const { return pattern_ != nullptr; }
    const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

    // The red, green, blue and alpha components; false (and nothing written)
    // for a pattern, which has none.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;
    // The components as a foundation colour; for a pattern, black with the
    // pattern's alpha.
    fnd::Color rgba() const { return rgba_; }
    double red() const { return rgba_.red; }
    double green() const { return rgba_.green; }
    double blue() const { return rgba_.blue; }
    double alpha() const { return rgba_.alpha; }

    // The same colour (or pattern) with another alpha.
    Color colorWithAlphaComponent(double alpha) const;

    // Equal colours have equal components; equal patterns tile the same
    // image object with the same alpha.
    friend bool operator==(const Color& a, const Color& b) {
        return a.rgba_ == b.rgba_ && a.pattern_ == b.pattern_;
    }

private:
    fnd::Color rgba_ = fnd::Color::clear();
    std::shared_ptr<const Image> pattern_;
};

}  // namespace cg
