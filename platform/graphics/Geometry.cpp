/*
 * Computes edges, overlaps and text forms for rectangles whose width or height may be negative.
 * The edge functions order each pair of sides, and the operations build on them or on the
 * standardised form, so a flipped rectangle gives the same answer as its upright twin. The text
 * writers share one number formatter, and the readers share one scanner that ignores punctuation
 * and only checks that enough numbers were found.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace cg {

double minX(const Rect& r) {
    // With x 10 and width -4 the sides are 10 and 6, so the left one is 6.
    return std::min(r.origin.x, r.origin.x + r.size.width);
}
double maxX(const Rect& r) {
    return std::max(r.origin.x, r.origin.x + r.size.width);
}
double midX(const Rect& r) {
    return r.origin.x + r.size.width / 2;
}
double minY(const Rect& r) {
    return std::min(r.origin.y, r.origin.y + r.size.height);
}
double maxY(const Rect& r) {
    return std::max(r.origin.y, r.origin.y + r.size.height);
}
double midY(const Rect& r) {
    return r.origin.y + r.size.height / 2;
}
Point center(const Rect& r) {
    return {midX(r), midY(r)};
}

Rect standardized(const Rect& r) {
    return Rect(minX(r), minY(r), std::abs(r.size.width), std::abs(r.size.height));
}

bool isEmpty(const Rect& r) {
    // A NaN side has to be tested for by name, since NaN compares unequal to zero.
    return r.size.width == 0 || r.size.height == 0 || std::isnan(r.size.width) ||
           std::isnan(r.size.height);
}

Rect offsetBy(const Rect& r, double dx, double dy) {
    Rect s = standardized(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect insetBy(const Rect& r, double dx, double dy) {
    Rect s = standardized(r);
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // One side going negative empties both. A width of 10 inset by 6 gives x 6 and width -2, so
    // the result sits at 6 - 1 = 5, the old middle.
    if (s.size.width < 0 || s.size.height < 0) {
        // Inset past its middle: nothing is left, as on the platform.
        return Rect(s.origin.x + s.size.width / 2, s.origin.y + s.size.height / 2, 0, 0);
    }
    return s;
}

Rect integral(const Rect& r) {
    // Without this, rounding outwards would give a zero-width rectangle at x 0.5 a width of 1.
    if (isEmpty(r)) {
        return standardized(r);
    }
    double x0 = std::floor(minX(r));
    double y0 = std::floor(minY(r));
    double x1 = std::ceil(maxX(r));
    double y1 = std::ceil(maxY(r));
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    double x0 = std::max(minX(a), minX(b));
    double y0 = std::max(minY(a), minY(b));
    double x1 = std::min(maxX(a), maxX(b));
    double y1 = std::min(maxY(a), maxY(b));
    // The comparison is strict, so rectangles that merely touch yield a zero-sized side, not
    // nullopt; intersects() filters those out.
    if (x1 < x0 || y1 < y0) {
        return std::nullopt;
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool intersects(const Rect& a, const Rect& b) {
    std::optional<Rect> common = intersection(a, b);
    return common && !isEmpty(*common);
}

Rect unionOf(const Rect& a, const Rect& b) {
    double x0 = std::min(minX(a), minX(b));
    double y0 = std::min(minY(a), minY(b));
    double x1 = std::max(maxX(a), maxX(b));
    double y1 = std::max(maxY(a), maxY(b));
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool contains(const Rect& r, const Point& p) {
    // Half-open ranges give a point on the shared edge of two neighbours to just one of them.
    return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

bool contains(const Rect& outer, const Rect& inner) {
    return minX(inner) >= minX(outer) && maxX(inner) <= maxX(outer) && minY(inner) >= minY(outer) &&
           maxY(inner) <= maxY(outer);
}

std::string formatNumber(double value) {
    if (value == 0) {
        return "0";  // no "-0"
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// The numbers of a text form in order, whatever the braces and spacing.
std::vector<double> numbersIn(std::string_view text) {
    std::vector<double> out;
    // strtod needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    const char* p = copy.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // A lone sign or point parses as nothing and leaves end at p; the scan then steps over
            // it, so the loop still advances.
            if (end != p) {
                out.push_back(v);
                p = end;
                continue;
            }
        }
        ++p;
    }
    return out;
}

}  // namespace

std::string stringFromPoint(const Point& p) {
    return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}";
}

std::string stringFromSize(const Size& s) {
    return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}";
}

std::string stringFromRect(const Rect& r) {
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}

Point pointFromString(std::string_view text) {
    std::vector<double> n = numbersIn(text);
    return n.size() >= 2 ? Point{n[0], n[1]} : Point{};
}

Size sizeFromString(std::string_view text) {
    std::vector<double> n = numbersIn(text);
    return n.size() >= 2 ? Size{n[0], n[1]} : Size{};
}

Rect rectFromString(std::string_view text) {
    std::vector<double> n = numbersIn(text);
    // Fewer than four numbers give the default rectangle; extra ones are ignored.
    return n.size() >= 4 ? Rect(n[0], n[1], n[2], n[3]) : Rect();
}

}  // namespace cg
