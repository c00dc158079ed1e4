/*
 * Builds vector paths as a list of move, line, curve and close elements, and answers their bounds
 * and whether a point is inside. The shape builders end in moveTo, lineTo, curveTo and close,
 * which append elements and keep current_ and subpathStart_ in step. A non-empty list starts with
 * a MoveTo, because segments go through ensureStarted and close does nothing without a current
 * point. Round shapes become cubics; bounds looks for their turning points, while contains cuts
 * them into short lines and counts ray crossings.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Geometry.h"

namespace cg {

namespace {

using fnd::Point;
using fnd::Rect;
using fnd::Size;

constexpr double kTwoPi = 2 * M_PI;

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has a turning point:
// the roots of the derivative's quadratic.
void cubicExtrema(double p0, double p1, double p2, double p3, std::vector<double>& out) {
    // With the common factor 3 left out, the derivative is a·t² + b·t + c. Coordinates 0, 10, 10,
    // 0 give a = 0, b = -20, c = 10, so the linear case finds t = 0.5, where the curve reaches 7.5
    // and not the control points' 10.
    double a = -p0 + 3 * p1 - 3 * p2 + p3;
    double b = 2 * (p0 - 2 * p1 + p2);
    double c = p1 - p0;
    auto keep = [&](double t) {
        if (t > 0 && t < 1) {
            out.push_back(t);
        }
    };
    // Dividing by a vanishing a would blow up, so the linear equation is solved instead; with b
    // vanishing too the slope is constant and nothing turns.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) {
            keep(-c / b);
        }
        return;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return;
    }
    double root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

// The polygon of a sub-path for inside tests: curves cut into short lines.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, std::vector<Point>& out) {
    double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                    std::hypot(p3.x - p2.x, p3.y - p2.y);
    // The control polygon is never shorter than the curve, so pieces average half a point or less:
    // a length of 10 gives 20 steps. The lower limit keeps small curves round; the upper one
    // bounds the work, so pieces grow once the length passes 256.
    int steps = std::clamp(int(std::ceil(length / 0.5)), 4, 512);
    for (int i = 1; i <= steps; ++i) {
        out.push_back(cubicAt(p0, p1, p2, p3, double(i) / steps));
    }
}

}  // namespace

Path Path::rect(const Rect& rect) {
    Path p;
    p.addRect(rect);
    return p;
}

Path Path::oval(const Rect& rect) {
    Path p;
    p.addOval(rect);
    return p;
}

Path Path::roundedRect(const Rect& rect, double cornerRadius) {
    Path p;
    p.addRoundedRect(rect, kRectCornerAll, {cornerRadius, cornerRadius});
    return p;
}

Path Path::roundedRect(const Rect& rect, RectCorners corners, Size cornerRadii) {
    Path p;
    p.addRoundedRect(rect, corners, cornerRadii);
    return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Path p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

void Path::ensureStarted(Point p) {
    if (!current_) {
        moveTo(p);
    }
}

void Path::moveTo(Point p) {
    Element e;
    e.type = Element::Type::MoveTo;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = p;
    subpathStart_ = p;
}

void Path::lineTo(Point p) {
    ensureStarted(p);
    Element e;
    e.type = Element::Type::LineTo;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = p;
}

void Path::curveTo(Point end, Point control1, Point control2) {
    ensureStarted(control1);
    Element e;
    e.type = Element::Type::CurveTo;
    e.points = {control1, control2, end};
    elements_.push_back(e);
    current_ = end;
}

void Path::quadCurveTo(Point end, Point control) {
    ensureStarted(control);
    Point start = *current_;
    // The cubic with the same shape as the quadratic.
    Point c1 = lerp(start, control, 2.0 / 3);
    // From (0, 0) to (6, 0) with control (3, 3), the cubic's controls are (2, 2) and (4, 2).
    Point c2 = lerp(end, control, 2.0 / 3);
    curveTo(end, c1, c2);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    radius = std::abs(radius);
    double sweep = endAngle - startAngle;
    // The sweep must carry the sign of its direction. Clockwise from 3π/2 to 0 starts as -3π/2 and
    // becomes π/2; a sweep of exactly -2π becomes a full turn.
    if (clockwise) {
        if (sweep < 0) {
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        }
    } else if (sweep > 0) {
        sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    }
    sweep = std::clamp(sweep, -kTwoPi, kTwoPi);

    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (current_) {
        lineTo(start);
    } else {
        moveTo(start);
    }
    if (sweep == 0 || radius == 0) {
        return;
    }
    // Pieces of at most a quarter turn, each one cubic.
    int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / pieces;
    // Handle length on a unit circle. Its sign follows step, so the same formulas serve both
    // directions; a quarter turn gives about 0.5523, the k of addOval.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = startAngle;
    for (int i = 0; i < pieces; ++i) {
        double a0 = angle;
        double a1 = (i == pieces - 1) ? startAngle + sweep : angle + step;
        double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        Point p1{center.x + radius * (c0 - k * s0), center.y + radius * (s0 + k * c0)};
        Point p2{center.x + radius * (c1 + k * s1), center.y + radius * (s1 - k * c1)};
        Point p3{center.x + radius * c1, center.y + radius * s1};
        curveTo(p3, p1, p2);
        angle = a1;
    }
}

void Path::addArcToPoint(Point t1, Point t2, double radius) {
    if (!current_) {
        moveTo(t1);
    }
    Point p0 = *current_;
    double ax = p0.x - t1.x, ay = p0.y - t1.y;
    double bx = t2.x - t1.x, by = t2.y - t1.y;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    // Covers coinciding points and points on one line, where theta is 0 or π and no centre can be
    // found. It is also taken after the moveTo above, as the current point is then t1.
    if (radius <= 0 || la == 0 || lb == 0 || std::abs(cross) < 1e-12 * la * lb) {
        // No corner to round: a straight line to the corner point.
        lineTo(t1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double theta = std::acos(cosTheta);  // the angle at the corner
    // For (0, 0), (10, 0), (10, 10) and radius 2, theta is π/2 and this length is 2: the arc runs
    // from (8, 0) to (10, 2) around (8, 2). There cross is -100, so it turns clockwise from -π/2
    // to 0.
    double tangentLength = radius / std::tan(theta / 2);
    Point start{t1.x + ax * tangentLength, t1.y + ay * tangentLength};
    Point end{t1.x + bx * tangentLength, t1.y + by * tangentLength};
    // The centre lies on the bisector, radius / sin(θ/2) from the corner.
    double mx = ax + bx, my = ay + by;
    double ml = std::hypot(mx, my);
    double distance = radius / std::sin(theta / 2);
    Point centre{t1.x + mx / ml * distance, t1.y + my / ml * distance};
    double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
    double a1 = std::atan2(end.y - centre.y, end.x - centre.x);
    // Turning from the first line into the second: the arc runs the short
    // way round, which is clockwise on screen when the corner turns right.
    bool clockwise = cross < 0;
    lineTo(start);
    addArc(centre, radius, a0, a1, clockwise);
}

void Path::addRect(const Rect& r) {
    Rect s = standardized(r);
    moveTo(s.origin);
    lineTo({maxX(s), s.origin.y});
    lineTo({maxX(s), maxY(s)});
    lineTo({s.origin.x, maxY(s)});
    close();
}

void Path::addOval(const Rect& r) {
    Rect s = standardized(r);
    double rx = s.size.width / 2, ry = s.size.height / 2;
    double cx = midX(s), cy = midY(s);
    constexpr double k = 0.5522847498307936;  // 4/3 (√2 − 1)
    // Four quarter curves, first right to bottom. A 20 by 10 oval at the origin goes from (20, 5)
    // to (10, 10) with controls near (20, 7.76) and (15.52, 10).
    moveTo({cx + rx, cy});
    curveTo({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
    curveTo({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
    curveTo({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
    curveTo({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
    close();
}

void Path::addRoundedRect(const Rect& r, RectCorners corners, Size radii) {
    Rect s = standardized(r);
    // Each radius stops at half its side, so neighbouring corners may meet but not overlap: 15 by
    // 15 in a 100 by 20 rectangle becomes 15 by 10. Negative radii become 0. std::clamp requires
    // the halved sides to be at least 0.
    double rx = std::clamp(radii.width, 0.0, s.size.width / 2);
    double ry = std::clamp(radii.height, 0.0, s.size.height / 2);
    if (rx == 0 || ry == 0) {
        corners = 0;
    }
    constexpr double k = 0.5522847498307936;
    double x0 = s.origin.x, y0 = s.origin.y, x1 = maxX(s), y1 = maxY(s);
    // A square corner counts as radius 0, so the lines beside it run right into the corner point.
    auto radX = [&](RectCorners c) { return (corners & c) ? rx : 0.0; };
    auto radY = [&](RectCorners c) { return (corners & c) ? ry : 0.0; };

    // Clockwise on screen from the end of the top-left corner.
    moveTo({x0 + radX(kRectCornerTopLeft), y0});
    lineTo({x1 - radX(kRectCornerTopRight), y0});
    if (corners & kRectCornerTopRight) {
        curveTo({x1, y0 + ry}, {x1 - rx + k * rx, y0}, {x1, y0 + ry - k * ry});
    }
    lineTo({x1, y1 - radY(kRectCornerBottomRight)});
    if (corners & kRectCornerBottomRight) {
        curveTo({x1 - rx, y1}, {x1, y1 - ry + k * ry}, {x1 - rx + k * rx, y1});
    }
    lineTo({x0 + radX(kRectCornerBottomLeft), y1});
    if (corners & kRectCornerBottomLeft) {
        curveTo({x0, y1 - ry}, {x0 + rx - k * rx, y1}, {x0, y1 - ry + k * ry});
    }
    lineTo({x0, y0 + radY(kRectCornerTopLeft)});
    if (corners & kRectCornerTopLeft) {
        curveTo({x0 + rx, y0}, {x0, y0 + ry - k * ry}, {x0 + rx - k * rx, y0});
    }
    close();
}

void Path::close() {
    if (!current_) {
        return;
    }
    Element e;
    e.type = Element::Type::Close;
    elements_.push_back(e);
    // Building goes on from the sub-path's start: a lineTo after this records no MoveTo, and
    // contains opens a new polygon for it.
    current_ = subpathStart_;
}

void Path::append(const Path& other) {
    // Replayed through the builders so that current_ and subpathStart_ follow; the other path's
    // stroke and fill attributes are not taken over.
    for (const Element& e : other.elements_) {
        switch (e.type) {
            case Element::Type::MoveTo:
                moveTo(e.points[0]);
                break;
            case Element::Type::LineTo:
                lineTo(e.points[0]);
                break;
            case Element::Type::CurveTo:
                curveTo(e.points[2], e.points[0], e.points[1]);
                break;
            case Element::Type::Close:
                close();
                break;
        }
    }
}

void Path::applyTransform(const AffineTransform& t) {
    for (Element& e : elements_) {
        for (Point& p : e.points) {
            p = t.apply(p);
        }
    }
    // Both points must move with the elements: quadCurveTo and addArcToPoint read the current
    // point, and close returns to the start.
    if (current_) {
        current_ = t.apply(*current_);
    }
    if (subpathStart_) {
        subpathStart_ = t.apply(*subpathStart_);
    }
}

void Path::removeAllPoints() {
    // Stroke and fill attributes stay. The two points go as well, so that the next segment records
    // a MoveTo first.
    elements_.clear();
    current_.reset();
    subpathStart_.reset();
}

std::optional<Point> Path::currentPoint() const {
    return current_;
}

void Path::setLineDash(std::vector<double> pattern, double phase) {
    dashPattern_ = std::move(pattern);
    dashPhase_ = phase;
}

Rect Path::bounds() const {
    if (elements_.empty()) {
        return Rect();
    }
    // Inverted infinite limits let the first point set all four; a non-empty path starts with a
    // MoveTo, so they do not remain in the result.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    Point last{};
    for (const Element& e : elements_) {
        switch (e.type) {
            case Element::Type::MoveTo:
            case Element::Type::LineTo:
                last = e.points[0];
                add(last);
                break;
            case Element::Type::CurveTo: {
                std::vector<double> ts;
                cubicExtrema(last.x, e.points[0].x, e.points[1].x, e.points[2].x, ts);
                cubicExtrema(last.y, e.points[0].y, e.points[1].y, e.points[2].y, ts);
                for (double t : ts) {
                    add(cubicAt(last, e.points[0], e.points[1], e.points[2], t));
                }
                last = e.points[2];
                add(last);
                break;
            }
            case Element::Type::Close:
                break;
        }
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Path::contains(Point point) const {
    return contains(point, fillRule());
}

bool Path::contains(Point point, FillRule rule) const {
    // Polygons of the sub-paths, each closed, crossed by a ray to the right.
    std::vector<std::vector<Point>> polygons;
    Point last{};
    for (const Element& e : elements_) {
        switch (e.type) {
            case Element::Type::MoveTo:
                polygons.push_back({e.points[0]});
                last = e.points[0];
                break;
            case Element::Type::LineTo:
                if (polygons.empty()) {
                    polygons.push_back({last});
                }
                polygons.back().push_back(e.points[0]);
                last = e.points[0];
                break;
            case Element::Type::CurveTo:
                if (polygons.empty()) {
                    polygons.push_back({last});
                }
                flattenCubic(last, e.points[0], e.points[1], e.points[2], polygons.back());
                last = e.points[2];
                break;
            case Element::Type::Close:
                if (!polygons.empty()) {
                    last = polygons.back().front();
                    // A segment after a close starts a new sub-path here.
                    polygons.push_back({last});
                }
                break;
        }
    }
    int winding = 0;
    int crossings = 0;
    for (const std::vector<Point>& polygon : polygons) {
        size_t n = polygon.size();
        // Fewer than three points enclose nothing; this also drops the lone point left after a
        // close.
        if (n < 3) {
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            Point a = polygon[i];
            Point b = polygon[(i + 1) % n];
            // Half-open in y, so an outline passing through a vertex level with the point is
            // counted once, not twice, and horizontal edges not at all. Upward means growing y,
            // which is down on screen.
            bool upward = a.y <= point.y && b.y > point.y;
            bool downward = b.y <= point.y && a.y > point.y;
            if (!upward && !downward) {
                continue;
            }
            double x = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
            // In a 10 by 10 square at the origin, (5, 5) counts just the right edge, at x = 10:
            // winding 1, inside. The strict comparison leaves a point on the right edge out, while
            // one on the left edge is in.
            if (x > point.x) {
                ++crossings;
                winding += upward ? 1 : -1;
            }
        }
    }
    // Inside two nested rectangles from addRect, both turning the same way, winding is 2 and so is
    // the crossing count: inside by the winding rule, outside by even-odd.
    return rule == FillRule::EvenOdd ? (crossings % 2) == 1 : winding != 0;
}

}  // namespace cg
