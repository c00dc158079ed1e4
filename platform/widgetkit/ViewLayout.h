#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Path.h"

namespace cg {
class Context;
class Image;
}  // namespace cg

namespace wk {

// The platform's spacing between the children of a stack and its padding around content,
// where a view asks for the defaults.
inline constexpr double kDefaultSpacing = 8;
inline constexpr double kDefaultPadding = 16;

enum class Axis { vertical, horizontal };
// Where a child sits across a stack or inside a frame: at the start (leading edge or top), the
// centre, or the end.
enum class Alignment { leading, center, trailing };

// One child of a stack: its length along the stack and across it, or a flexible spacer that
// takes its share of the length the others leave, never less than `minLength`.
struct StackChild {
    double length = 0;
    double crossLength = 0;
    bool isSpacer = false;
    double minLength = 0;

    static StackChild fixed(fnd::Size size, Axis axis) {
        return axis == Axis::vertical ? StackChild{size.height, size.width, false, 0}
                                      : StackChild{size.width, size.height, false, 0};
    }
    static StackChild spacer(double minLength = 0) { return {0, 0, true, minLength}; }
};

// The frames of a stack's children in `bounds`: one after the other from the start, `spacing`
// apart (spacers included, as the platform does), the spacers sharing the free length equally;
// across the stack by `alignment`. A stack without spacers starts at the start of `bounds`; its
// children may run past the end when they do not fit.
std::vector<fnd::Rect> layoutStack(Axis axis, const fnd::Rect& bounds,
                                   const std::vector<StackChild>& children, double spacing,
                                   Alignment alignment);

// A box of `size` inside `bounds`, placed by the two alignments.
fnd::Rect alignedRect(fnd::Size size, const fnd::Rect& bounds, Alignment horizontal,
                      Alignment vertical);
// A box of `size` with its centre at `center`.
fnd::Rect rectCentered(fnd::Point center, fnd::Size size);

// How a text is shown: its font and colour, at most `lineLimit` lines (0: any number), and
// the smallest fraction of the font size it may shrink to before it is cut at its tail.
struct TextStyle {
    fnd::Font font;
    fnd::Color color;
    int64_t lineLimit = 0;
    double minimumScaleFactor = 1;
};

// A text measured for a width: the largest scale, down to the minimum, at which it fits its
// line limit, and the box it takes there (cut to the line limit when even the minimum does
// not fit: then it is truncated at the tail).
struct TextLayout {
    std::string text;
    TextStyle style;
    double scaleFactor = 1;
    fnd::Font font;  // `style.font` at `scaleFactor`
    fnd::Size size;
    double lineHeight = 0;
    int64_t lineCount = 0;
    bool truncated = false;
};

// Measures with the shared text measurer. A width of 0 or less sets no limit; a maximum
// height above 0 is a limit too (a text of several lines shrinks to fit it, and otherwise
// keeps the lines that fit, at least one).
TextLayout layoutText(const std::string& text, const TextStyle& style, double width,
                      double maximumHeight = 0);
// Draws the text with its top left at `origin`, in its colour at `opacity`. A placeholder
// draws each line as a rounded bar of the line's height, in the text's colour at 0.2 of its
// opacity, in place of the glyphs.
void drawText(cg::Context& context, const TextLayout& layout, fnd::Point origin,
              bool placeholder, double opacity = 1);

// The rectangle a picture of `imageSize` covers when scaled to fill `bounds` with its aspect
// ratio kept (centred, running past two edges of `bounds` where the ratios differ).
fnd::Rect aspectFillRect(fnd::Size imageSize, const fnd::Rect& bounds);
// The picture scaled to fill `bounds` (cut to `bounds`), as a template filled with
// `templateTint` when given, cut further to the circle inscribed in `circleClip` when given.
void drawImageAspectFill(cg::Context& context, const cg::Image& image, const fnd::Rect& bounds,
                         const std::optional<fnd::Color>& templateTint,
                         const std::optional<fnd::Rect>& circleClip);

// The circle inscribed in `rect` (centred, of the smaller side), starting at its rightmost point
// and running clockwise on screen as the platform's circle does, trimmed to the fractions
// `from` … `to` (each clamped to 0 … 1). Empty when nothing is left.
cg::Path trimmedCirclePath(const fnd::Rect& rect, double from, double to);

// A stroke's width, caps, joins and miter limit.
struct StrokeStyle {
    double width = 1;
    cg::LineCap cap = cg::LineCap::Butt;
    cg::LineJoin join = cg::LineJoin::Miter;
    double miterLimit = 10;
};
void strokePath(cg::Context& context, cg::Path path, const StrokeStyle& style,
                const fnd::Color& color);

// Runs `draw` with the user space turned by `angle` (radians, clockwise on screen) about
// `center`.
void withRotation(cg::Context& context, fnd::Point center, double angle,
                  const std::function<void()>& draw);
// Draws what `draw` draws off screen and lays it down as one picture at `opacity`.
void withOpacityGroup(cg::Context& context, double opacity, const std::function<void()>& draw);

}  // namespace wk
