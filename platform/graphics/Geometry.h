#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Geometry.h"

// Operations on the foundation's points, sizes and rectangles, as the
// platform's geometry functions give them, and their text forms:
// "{x, y}", "{w, h}" and "{{x, y}, {w, h}}". Rectangles with a negative
// width or height are read as their standardised form.
namespace cg {

using fnd::Point;
using fnd::Rect;
using fnd::Size;

double minX(const Rect& r);
double midX(const Rect& r);
double maxX(const Rect& r);
double minY(const Rect& r);
double midY(const Rect& r);
double maxY(const Rect& r);
Point center(const Rect& r);

// The same rectangle with a non-negative width and height.
Rect standardized(const Rect& r);
// True when the width or the height is zero (or less).
bool isEmpty(const Rect& r);
// Moved by (dx, dy).
Rect offsetBy(const Rect& r, double dx, double dy);
// Shrunk by dx on the left and right and dy on the top and bottom (grown
// when negative).
Rect insetBy(const Rect& r, double dx, double dy);
// The smallest rectangle with whole-number edges that holds `r`.
Rect integral(const Rect& r);
// The common part of two rectangles; none when they do not overlap.
std::optional<Rect> intersection(const Rect& a, const Rect& b);
bool intersects(const Rect& a, const Rect& b);
// The smallest rectangle holding both.
Rect unionOf(const Rect& a, const Rect& b);
// Whether the point lies in the rectangle (the left and top edges count,
// the right and bottom ones do not).
bool contains(const Rect& r, const Point& p);
bool contains(const Rect& outer, const Rect& inner);

// Text forms. Numbers are written in their shortest exact form ("375",
// "0.5"); reading accepts any spacing and gives zero values for malformed
// text, as the platform does.
std::string stringFromPoint(const Point& p);
std::string stringFromSize(const Size& s);
std::string stringFromRect(const Rect& r);
Point pointFromString(std::string_view text);
Size sizeFromString(std::string_view text);
Rect rectFromString(std::string_view text);

// One number in the text forms' style.
std::string formatNumber(double value);

}  // namespace cg
