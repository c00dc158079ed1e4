/*
 * Works out where a widget's stacks, texts, pictures and arcs go, and draws them on a graphics
 * context. Layout and drawing are separate steps: layoutText measures with the shared measurer and
 * returns a TextLayout that already holds the scaled font, line count and box, and drawText uses
 * that result without measuring again. Rectangles come from plain arithmetic built on crossOffset
 * and rectCentered. The drawing functions that change the context's state do so between a save and
 * a restore, so clips, colours, alpha and transforms do not leak into what the caller draws next.
 */
#include "platform/widgetkit/ViewLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace wk {

namespace {

// The distance from the start of the available length to the start of the child. When the child is
// longer than the space, center and trailing give a negative offset, so it overhangs both ends
// evenly or the start alone: 40 in 30 centred gives -5.
double crossOffset(Alignment alignment, double available, double length) {
    switch (alignment) {
        case Alignment::leading:
            return 0;
        case Alignment::center:
            return (available - length) / 2;
        case Alignment::trailing:
            return available - length;
    }
    return 0;
}

// Shared by measuring and drawing, which differ in the line break mode: measure passes false to
// wrap by words and see the full height, while drawText passes true so that text beyond the box
// ends in a truncated tail.
fnd::TextAttributes textAttributes(const fnd::Font& font, const fnd::Color& color,
                                   bool truncating) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = fnd::TextAlignment::Left;
    paragraph.lineBreakMode =
        truncating ? fnd::LineBreakMode::TruncatingTail : fnd::LineBreakMode::WordWrapping;
    attributes.paragraphStyle = paragraph;
    return attributes;
}

// The box of `text` in `font` within `width` (0: one line per paragraph, unlimited).
fnd::Size measure(const fnd::TextMeasurer& measurer, const std::string& text,
                  const fnd::Font& font, double width) {
    const fnd::Rect box = measurer.boundingRectWithSize(
        text, fnd::Size{std::max(width, 0.0), 0}, fnd::kStringDrawingUsesLineFragmentOrigin,
        textAttributes(font, fnd::Color::black(), false));
    return box.size;
}

}  // namespace

// Runs in two passes: the first adds up the fixed lengths and counts the spacers, the second
// places each child. The result has one frame per child in the same order, spacers included, so
// callers can match them by index.
std::vector<fnd::Rect> layoutStack(Axis axis, const fnd::Rect& bounds,
                                   const std::vector<StackChild>& children, double spacing,
                                   Alignment alignment) {
    const bool vertical = axis == Axis::vertical;
    const double available = vertical ? bounds.height() : bounds.width();
    const double across = vertical ? bounds.width() : bounds.height();

    double fixedLength = 0;
    int spacers = 0;
    for (const StackChild& child : children) {
        if (child.isSpacer) {
            ++spacers;
        } else {
            fixedLength += child.length;
        }
    }
    // The empty case is handled apart because size() is unsigned and 0 - 1 would wrap to a huge
    // count.
    const double gaps = children.empty() ? 0 : spacing * static_cast<double>(children.size() - 1);
    const double free = available - fixedLength - gaps;
    // Children that overflow make `free` negative, and the share then stops at 0. For example, 138
    // available with 109 of fixed children and three gaps of 2 leaves 23 for a single spacer.
    const double share = spacers > 0 ? std::max(free, 0.0) / spacers : 0;

    std::vector<fnd::Rect> frames;
    frames.reserve(children.size());
    double position = 0;
    for (const StackChild& child : children) {
        // The minimum is applied after the sharing, so a spacer raised to it makes the stack
        // longer: with a share of 0 and a minimum of 16 the following children move 16 further on.
        const double length = child.isSpacer ? std::max(share, child.minLength) : child.length;
        const double cross = child.isSpacer ? 0 : child.crossLength;
        const double offset = crossOffset(alignment, across, cross);
        if (vertical) {
            frames.emplace_back(bounds.origin.x + offset, bounds.origin.y + position, cross,
                                length);
        } else {
            frames.emplace_back(bounds.origin.x + position, bounds.origin.y + offset, length,
                                cross);
        }
        position += length + spacing;
    }
    return frames;
}

fnd::Rect alignedRect(fnd::Size size, const fnd::Rect& bounds, Alignment horizontal,
                      Alignment vertical) {
    return fnd::Rect(bounds.origin.x + crossOffset(horizontal, bounds.width(), size.width),
                     bounds.origin.y + crossOffset(vertical, bounds.height(), size.height),
                     size.width, size.height);
}

fnd::Rect rectCentered(fnd::Point center, fnd::Size size) {
    return fnd::Rect(center.x - size.width / 2, center.y - size.height / 2, size.width,
                     size.height);
}

// Tries full size first, so text that fits costs a single measurement. Otherwise it tries the
// minimum scale, and searches between the two only if the minimum fits. If even the minimum fails,
// that smallest trial is kept and its box is cut to the lines allowed.
TextLayout layoutText(const std::string& text, const TextStyle& style, double width,
                      double maximumHeight) {
    TextLayout layout;
    layout.text = text;
    layout.style = style;
    const auto measurer = fnd::TextMeasurer::shared();
    // The lower bound of 0.01 keeps the font size from reaching zero or below, and the upper bound
    // means text is never enlarged.
    const double minimum = std::clamp(style.minimumScaleFactor, 0.01, 1.0);
    const double limit = width > 0 ? width : 0;

    // One line means no wrapping: the text is measured as it stands and must fit the width.
    const bool oneLine = style.lineLimit == 1;
    // Fills in size, lines and line height even when it returns false, because the truncated
    // result is built from them. A single line is tested against the width only; wrapped text is
    // tested against the line limit and maximum height. The 1e-9 keeps rounding from rejecting an
    // exact fit.
    auto fits = [&](const fnd::Font& font, fnd::Size& size, int64_t& lines, double& lineHeight) {
        lineHeight = measurer->metricsForFont(font).lineHeight;
        if (oneLine) {
            size = measure(*measurer, text, font, 0);
            lines = 1;
            return limit == 0 || size.width <= limit + 1e-9;
        }
        size = measure(*measurer, text, font, limit);
        lines = lineHeight > 0 ? static_cast<int64_t>(std::lround(size.height / lineHeight)) : 1;
        return (style.lineLimit <= 0 || lines <= style.lineLimit) &&
               (maximumHeight <= 0 || size.height <= maximumHeight + 1e-9);
    };

    // The largest scale that fits, in steps of a hundredth from full size down to the minimum.
    // A smaller font never fits worse, so the steps are searched by halves.
    const int lastStep = static_cast<int>(std::lround((1.0 - minimum) / 0.01));
    // Rounding the number of steps can carry the last one below the minimum, so the scale is held
    // there: a minimum of 0.504 gives 50 steps, and step 50 yields 0.504 instead of 0.5.
    auto scaleAt = [&](int step) { return std::max(1.0 - step * 0.01, minimum); };
    struct Trial {
        fnd::Font font;
        fnd::Size size;
        int64_t lines = 0;
        double lineHeight = 0;
        bool fitted = false;
    };
    auto trial = [&](int step) {
        Trial t;
        t.font = style.font.fontWithSize(style.font.pointSize() * scaleAt(step));
        t.fitted = fits(t.font, t.size, t.lines, t.lineHeight);
        return t;
    };
    int chosen = 0;
    Trial best = trial(0);
    if (!best.fitted) {
        Trial smallest = trial(lastStep);
        chosen = lastStep;
        best = smallest;
        if (smallest.fitted) {
            // Steps below `low` do not fit; `high` fits.
            int low = 0;
            int high = lastStep;
            // Ends when the two steps are neighbours, with `high` the first step that fits.
            // Suppose nine characters, each half the point size wide, must fit 60 points from a
            // 20-point font, with a minimum of 0.5. Steps 25, 37, 31, 34, 32 and 33 are tried, and
            // 34 remains: scale 0.66 is 59.4 wide, while 0.67 would be 60.3.
            while (high - low > 1) {
                const int middle = (low + high) / 2;
                Trial t = trial(middle);
                if (t.fitted) {
                    high = middle;
                    best = std::move(t);
                } else {
                    low = middle;
                }
            }
            chosen = high;
            if (high == lastStep) {
                best = std::move(smallest);
            }
        }
    }
    const bool fitted = best.fitted;
    layout.scaleFactor = scaleAt(chosen);
    layout.font = best.font;
    layout.lineHeight = best.lineHeight;
    layout.truncated = !fitted;
    int64_t kept = oneLine ? 1 : (style.lineLimit > 0 ? std::min(best.lines, style.lineLimit) : best.lines);
    // When the height is what fails, only whole lines count: a height of 30 with lines of 12 keeps
    // 2. The floor of one line below covers a height smaller than a single line.
    if (!fitted && !oneLine && maximumHeight > 0 && best.lineHeight > 0) {
        kept = std::min<int64_t>(kept, static_cast<int64_t>(maximumHeight / best.lineHeight));
    }
    layout.lineCount = fitted ? best.lines : std::max<int64_t>(kept, 1);
    // Truncated text can measure wider than the limit, since a single line is measured without
    // one, so the width is cut here.
    layout.size.width = limit > 0 ? std::min(best.size.width, limit) : best.size.width;
    layout.size.height =
        fitted ? (oneLine ? best.lineHeight : best.size.height) : best.lineHeight * layout.lineCount;
    return layout;
}

void drawText(cg::Context& context, const TextLayout& layout, fnd::Point origin,
              bool placeholder, double opacity) {
    if (layout.text.empty()) {
        return;
    }
    const fnd::Color& color = layout.style.color;
    if (placeholder) {
        // Each line becomes a bar as tall as the line, rounded to half its height.
        const double barHeight = layout.lineHeight;
        context.saveGState();
        // The opacity is multiplied into the fill colour here, whereas the glyphs below get it
        // through the context's alpha.
        context.setFillColor(cg::Color(color.red, color.green, color.blue,
                                       color.alpha * 0.2 * opacity));
        for (int64_t line = 0; line < layout.lineCount; ++line) {
            const fnd::Rect bar(origin.x, origin.y + barHeight * line, layout.size.width,
                                barHeight);
            context.fill(cg::Path::roundedRect(bar, barHeight / 2));
        }
        context.restoreGState();
        return;
    }
    context.saveGState();
    context.setAlpha(opacity);
    // A little room below the last line, so the cut of the box never clips descenders.
    const fnd::Rect box(origin.x, origin.y, layout.size.width + 0.5, layout.size.height + 0.5);
    context.drawText(layout.text, box, textAttributes(layout.font, color, true),
                     layout.lineCount);
    context.restoreGState();
}

// The larger of the two ratios covers both sides. A 100 × 50 picture in a 40 × 40 box has ratios
// 0.4 and 0.8, so it becomes 80 × 40 and starts 20 to the left of the box.
fnd::Rect aspectFillRect(fnd::Size imageSize, const fnd::Rect& bounds) {
    // An empty picture has no ratio to keep and would divide by zero, so the bounds are returned
    // unchanged.
    if (imageSize.width <= 0 || imageSize.height <= 0) {
        return bounds;
    }
    const double scale =
        std::max(bounds.width() / imageSize.width, bounds.height() / imageSize.height);
    const fnd::Size size{imageSize.width * scale, imageSize.height * scale};
    return rectCentered(
        fnd::Point{bounds.origin.x + bounds.width() / 2, bounds.origin.y + bounds.height() / 2},
        size);
}

void drawImageAspectFill(cg::Context& context, const cg::Image& image, const fnd::Rect& bounds,
                         const std::optional<fnd::Color>& templateTint,
                         const std::optional<fnd::Rect>& circleClip) {
    context.saveGState();
    // The filled rectangle can run past the bounds, so this clip is what cuts off the overhang.
    // The circle added below narrows it further and does not replace it.
    context.clipToRect(bounds);
    if (circleClip) {
        const double side = std::min(circleClip->width(), circleClip->height());
        context.addClip(cg::Path::oval(rectCentered(
            fnd::Point{circleClip->origin.x + circleClip->width() / 2,
                       circleClip->origin.y + circleClip->height() / 2},
            fnd::Size{side, side})));
    }
    std::optional<cg::Color> tint;
    if (templateTint) {
        tint = cg::Color(*templateTint);
    }
    context.drawImageInRect(image, aspectFillRect(image.size(), bounds), tint);
    context.restoreGState();
}

cg::Path trimmedCirclePath(const fnd::Rect& rect, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    cg::Path path;
    // Checked after clamping, so a range wholly outside 0 to 1 collapses as well: 1 to 1.5 becomes
    // 1 to 1 and gives an empty path, which strokePath then skips.
    if (!(to > from)) {
        return path;
    }
    const double radius = std::min(rect.width(), rect.height()) / 2;
    const fnd::Point center{rect.origin.x + rect.width() / 2, rect.origin.y + rect.height() / 2};
    const double turn = 2 * std::numbers::pi;
    path.addArc(center, radius, from * turn, to * turn, true);
    return path;
}

// The path is taken by value because the stroke settings are written into it before it is stroked.
void strokePath(cg::Context& context, cg::Path path, const StrokeStyle& style,
                const fnd::Color& color) {
    if (path.isEmpty() || style.width <= 0) {
        return;
    }
    path.setLineWidth(style.width);
    path.setLineCapStyle(style.cap);
    path.setLineJoinStyle(style.join);
    path.setMiterLimit(style.miterLimit);
    context.saveGState();
    context.setStrokeColor(cg::Color(color));
    context.stroke(path);
    context.restoreGState();
}

void withRotation(cg::Context& context, fnd::Point center, double angle,
                  const std::function<void()>& draw) {
    context.saveGState();
    // The last transform set applies to points first: they are moved so that the centre is the
    // origin, then turned, then moved back. The centre itself therefore stays where it is. `draw`
    // must balance its own saves and restores, or the restore below would bring back the wrong
    // state.
    context.translateCTM(center.x, center.y);
    context.rotateCTM(angle);
    context.translateCTM(-center.x, -center.y);
    draw();
    context.restoreGState();
}

void withOpacityGroup(cg::Context& context, double opacity, const std::function<void()>& draw) {
    // Saved on both paths, so state changed by `draw` ends with the group whether or not a layer
    // is used.
    context.saveGState();
    if (opacity >= 1) {
        // A group laid down at full opacity is what its drawing does straight on the canvas;
        // the group would only fill and clear a canvas-sized layer first.
        draw();
        context.restoreGState();
        return;
    }
    context.setAlpha(opacity);
    // The layer starts at full opacity inside and is laid down at the alpha set before it.
    context.beginTransparencyLayer();
    draw();
    context.endTransparencyLayer();
    context.restoreGState();
}

}  // namespace wk
