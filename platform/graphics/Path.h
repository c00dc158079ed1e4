#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AffineTransform.h"

namespace cg {

// How the inside of a path is decided: by the winding number (non-zero) or
// by the even-odd count of crossings.
enum class FillRule : int32_t { Winding = 0, EvenOdd = 1 };
enum class LineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };

// Corners of a rectangle, combined as bits.
using RectCorners = uint32_t;
inline constexpr RectCorners kRectCornerTopLeft = 1u << 0;
inline constexpr RectCorners kRectCornerTopRight = 1u << 1;
inline constexpr RectCorners kRectCornerBottomLeft = 1u << 2;
inline constexpr RectCorners kRectCornerBottomRight = 1u << 3;
inline constexpr RectCorners kRectCornerAll = 0xFu;

// A recorded path in points (y pointing down), with the stroke and fill
// attributes that drawing it uses. Arcs, ovals and rounded corners are kept
// as cubic Bézier segments, so a path replays into any context unchanged.
// A plain value: copies are independent.
//
// Arc directions are as seen on screen: clockwise means the angle grows
// (0 points right, π/2 down).
class Path {
public:
    struct Element {
        enum class Type : int32_t { MoveTo, LineTo, CurveTo, Close };
        Type type = Type::MoveTo;
        // MoveTo and LineTo use points[0]; CurveTo uses control 1, control 2,
        // end point; Close uses none.
        std::array<fnd::Point, 3> points{};
        friend bool operator==(const Element&, const Element&) = default;
    };

    Path() = default;

    static Path rect(const fnd::Rect& rect);
    // The oval that fills `rect`.
    static Path oval(const fnd::Rect& rect);
    static Path roundedRect(const fnd::Rect& rect, double cornerRadius);
    // Only `corners` are rounded, with radii (width across, height down),
    // each limited to half the rectangle's side.
    static Path roundedRect(const fnd::Rect& rect, RectCorners corners, fnd::Size cornerRadii);
    static Path arc(fnd::Point center, double radius, double startAngle, double endAngle,
                    bool clockwise);

    // Building. A segment added to a path without a current point starts at
    // its own first point.
    void moveTo(fnd::Point p);
    void lineTo(fnd::Point p);
    void curveTo(fnd::Point end, fnd::Point control1, fnd::Point control2);
    void quadCurveTo(fnd::Point end, fnd::Point control);
    // An arc of the circle; a line joins the current point to its start.
    // A sweep of a full turn or more draws the whole circle once.
    void addArc(fnd::Point center, double radius, double startAngle, double endAngle,
                bool clockwise);
    // A line from the current point towards `tangent1End`, rounded into the
    // line from `tangent1End` to `tangent2End` by an arc of `radius` that
    // touches both; ends where the arc meets the second line.
    void addArcToPoint(fnd::Point tangent1End, fnd::Point tangent2End, double radius);
    void addRect(const fnd::Rect& rect);
    void addOval(const fnd::Rect& rect);
    void addRoundedRect(const fnd::Rect& rect, RectCorners corners, fnd::Size cornerRadii);
    void close();
    void append(const Path& other);
    void applyTransform(const AffineTransform& transform);
    void removeAllPoints();

    bool isEmpty() const { return elements_.empty(); }
    std::optional<fnd::Point> currentPoint() const;
    const std::vector<Element>& elements() const { return elements_; }

    // The smallest rectangle holding every point of the path (curves taken
    // exactly, not their control points); a zero rectangle when empty.
    fnd::Rect bounds() const;
    // Whether `point` is inside the path filled with the path's own rule, or
    // with `rule`. Open sub-paths count as closed.
    bool contains(fnd::Point point) const;
    bool contains(fnd::Point point, FillRule rule) const;

    // Attributes used when the path itself is drawn.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    LineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(LineCap cap) { lineCap_ = cap; }
    LineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(LineJoin join) { lineJoin_ = join; }
    double miterLimit() const { return miterLimit_; }
    void setMiterLimit(double limit) { miterLimit_ = limit; }
    // Lengths of the dashes and gaps in turn, starting `phase` points into
    // the pattern; an empty pattern draws solid lines.
    void setLineDash(std::vector<double> pattern, double phase);
    const std::vector<double>& lineDashPattern() const { return dashPattern_; }
    double lineDashPhase() const { return dashPhase_; }
    bool usesEvenOddFillRule() const { return evenOdd_; }
    void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }
    FillRule fillRule() const { return evenOdd_ ? FillRule::EvenOdd : FillRule::Winding; }

    friend bool operator==(const Path&, const Path&) = default;

private:
    void ensureStarted(fnd::Point p);

    std::vector<Element> elements_;
    std::optional<fnd::Point> current_;
    std::optional<fnd::Point> subpathStart_;
    double lineWidth_ = 1;
    LineCap lineCap_ = LineCap::Butt;
    LineJoin lineJoin_ = LineJoin::Miter;
    double miterLimit_ = 10;
    std::vector<double> dashPattern_;
    double dashPhase_ = 0;
    bool evenOdd_ = false;
};

}  // namespace cg
