#pragma once

#include <string>

#include "platform/foundation/Geometry.h"

namespace cg {

// A 2-D affine transform as the platform writes it: a point (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty). The default value is the identity.
//
// As on the platform, `translatedBy`, `scaledBy` and `rotatedBy` put the new
// step before this transform (it acts on points first), and
// `concatenating(other)` applies this transform first, then `other`.
// Angles are in radians; with y pointing down a positive angle turns
// clockwise on screen.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeRotation(double angle);

    AffineTransform translatedBy(double tx, double ty) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double angle) const;
    AffineTransform concatenating(const AffineTransform& other) const;
    // The inverse; the transform itself when it cannot be inverted.
    AffineTransform inverted() const;
    bool isInvertible() const;
    bool isIdentity() const;

    fnd::Point apply(const fnd::Point& p) const;
    // A size as a vector: the translation does not apply.
    fnd::Size apply(const fnd::Size& s) const;
    // The smallest upright rectangle holding the transformed corners.
    fnd::Rect apply(const fnd::Rect& r) const;

    // The text form "[a, b, c, d, tx, ty]".
    std::string toString() const;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace cg
