/*
 * Builds, combines, inverts and applies 2-D affine transforms. The other combining steps go
 * through concatenating, whose order of factors decides which transform meets a point first; apply
 * has separate forms for points, sizes and rectangles.
 */
#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Geometry.h"

namespace cg {

AffineTransform AffineTransform::makeTranslation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::makeScale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(double angle) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& t) const {
    // The row vector product this × t: the translation of this transform passes through t's linear
    // part before t's own translation is added.
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
    // The new step is the left factor, so it acts first: scale 2 translated by 3 takes x = 1 to 4,
    // then to 8.
    return makeTranslation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
    return makeScale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double angle) const {
    return makeRotation(angle).concatenating(*this);
}

bool AffineTransform::isInvertible() const {
    return a * d - b * c != 0;
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A caller that needs a true inverse checks isInvertible first, as this result looks like any
    // other.
    if (det == 0) {
        return *this;
    }
    // With a = d = 2 and tx = 6, det is 4 and the new tx is -12 / 4 = -3, so 1 goes to 8 and back
    // to 1.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

bool AffineTransform::isIdentity() const {
    return *this == identity();
}

fnd::Point AffineTransform::apply(const fnd::Point& p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

fnd::Size AffineTransform::apply(const fnd::Size& s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

fnd::Rect AffineTransform::apply(const fnd::Rect& r) const {
    fnd::Rect s = standardized(r);
    fnd::Point corners[4] = {apply(s.origin), apply(fnd::Point{maxX(s), s.origin.y}),
                             apply(fnd::Point{s.origin.x, maxY(s)}),
                             apply(fnd::Point{maxX(s), maxY(s)})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const fnd::Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // A quarter turn takes a 10 × 20 rectangle at the origin to x from -20 to 0 and y from 0 to
    // 10.
    return fnd::Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string AffineTransform::toString() const {
    return "[" + formatNumber(a) + ", " + formatNumber(b) + ", " + formatNumber(c) + ", " +
           formatNumber(d) + ", " + formatNumber(tx) + ", " + formatNumber(ty) + "]";
}

}  // namespace cg
