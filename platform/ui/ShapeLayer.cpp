/*
 * Draws a path with a fill and a stroke, where the stroke can be cut down to a stretch of the
 * path's length. Setters store a value and ask for a redraw; those of the three animated keys also
 * fetch an action before the change and run it afterwards. Drawing reads the presented values of
 * these keys, puts the layer's line attributes on a copy of the path, and sends it to the context.
 * A partial stroke goes through a helper that flattens curves into chords, measures them and
 * rebuilds the wanted stretch.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>

namespace ui {

void ShapeLayer::setPath(std::optional<cg::Path> path) {
    assertMainThread();
    // The action is fetched while path_ still holds the old value, and run only when the new one
    // is in place. The stroke setters below keep the same order. Unlike them, this one does not
    // compare first, so setting an equal path also redraws.
    auto action = changeValueForKey("path");
    path_ = std::move(path);
    setNeedsDisplay();
    if (action) {
        action();
    }
}

void ShapeLayer::setStrokeStart(double start) {
    assertMainThread();
    // An unchanged value starts no action and causes no redraw.
    if (start == strokeStart_) {
        return;
    }
    auto action = changeValueForKey("strokeStart");
    strokeStart_ = start;
    setNeedsDisplay();
    if (action) {
        action();
    }
}

void ShapeLayer::setStrokeEnd(double end) {
    assertMainThread();
    if (end == strokeEnd_) {
        return;
    }
    auto action = changeValueForKey("strokeEnd");
    strokeEnd_ = end;
    setNeedsDisplay();
    if (action) {
        action();
    }
}

std::optional<AnimationValue> ShapeLayer::valueForKey(const std::string& key) const {
    if (key == "path") {
        // A missing path animates as an empty one.
        return path_.value_or(cg::Path());
    }
    if (key == "strokeStart") {
        return strokeStart_;
    }
    if (key == "strokeEnd") {
        return strokeEnd_;
    }
    return Layer::valueForKey(key);
}

void ShapeLayer::setValueForKey(const std::string& key, const AnimationValue& value) {
    // Going through the setters gives a change by key the same redraw and action as a direct call.
    // A value of the wrong type for its key falls through to the base class.
    if (key == "path" && std::holds_alternative<cg::Path>(value)) {
        setPath(std::get<cg::Path>(value));
    } else if (key == "strokeStart" && std::holds_alternative<double>(value)) {
        setStrokeStart(std::get<double>(value));
    } else if (key == "strokeEnd" && std::holds_alternative<double>(value)) {
        setStrokeEnd(std::get<double>(value));
    } else {
        Layer::setValueForKey(key, value);
    }
}

void ShapeLayer::setFillColor(std::optional<cg::Color> color) {
    assertMainThread();
    fillColor_ = std::move(color);
    setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(std::optional<cg::Color> color) {
    assertMainThread();
    strokeColor_ = std::move(color);
    setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double width) {
    assertMainThread();
    lineWidth_ = width;
    setNeedsDisplay();
}

void ShapeLayer::setFillRule(cg::FillRule rule) {
    assertMainThread();
    fillRule_ = rule;
    setNeedsDisplay();
}

void ShapeLayer::setLineDashPattern(std::vector<double> pattern) {
    assertMainThread();
    lineDashPattern_ = std::move(pattern);
    setNeedsDisplay();
}

void ShapeLayer::setLineDashPhase(double phase) {
    assertMainThread();
    lineDashPhase_ = phase;
    setNeedsDisplay();
}

void ShapeLayer::setLineCap(cg::LineCap cap) {
    assertMainThread();
    lineCap_ = cap;
    setNeedsDisplay();
}

void ShapeLayer::setLineJoin(cg::LineJoin join) {
    assertMainThread();
    lineJoin_ = join;
    setNeedsDisplay();
}

namespace {

using Polyline = std::vector<fnd::Point>;

// Evaluates a cubic Bézier curve at `t`. The four weights add up to 1: at t = 0.5 they are 1/8,
// 3/8, 3/8 and 1/8, while t = 0 gives p0 and t = 1 gives p3.
fnd::Point cubicPoint(const fnd::Point& p0, const fnd::Point& c1, const fnd::Point& c2,
                      const fnd::Point& p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

// The sub-paths of `path` as polylines (closed ones end at their start).
std::vector<Polyline> flatten(const cg::Path& path) {
    // Each curve becomes this many chords, evenly spaced in the curve's parameter rather than in
    // length.
    constexpr int kCurveSteps = 16;
    std::vector<Polyline> lines;
    fnd::Point current;
    fnd::Point start;
    for (const auto& element : path.elements()) {
        switch (element.type) {
            case cg::Path::Element::Type::MoveTo:
                current = start = element.points[0];
                lines.push_back({current});
                break;
            case cg::Path::Element::Type::LineTo:
                // A path that begins without a MoveTo gets a polyline from the current point, so
                // that lines.back() below is valid.
                if (lines.empty()) {
                    lines.push_back({current});
                }
                current = element.points[0];
                lines.back().push_back(current);
                break;
            case cg::Path::Element::Type::CurveTo:
                if (lines.empty()) {
                    lines.push_back({current});
                }
                // `current` must stay at the curve's start for all the steps and moves to its end
                // only after the loop. Step 0 is left out, since that point is already in the
                // polyline.
                for (int i = 1; i <= kCurveSteps; ++i) {
                    lines.back().push_back(cubicPoint(current, element.points[0],
                                                      element.points[1], element.points[2],
                                                      static_cast<double>(i) / kCurveSteps));
                }
                current = element.points[2];
                break;
            case cg::Path::Element::Type::Close:
                if (!lines.empty()) {
                    lines.back().push_back(start);
                }
                // A line that follows without a MoveTo continues the same polyline from this start
                // point.
                current = start;
                break;
        }
    }
    return lines;
}

double distance(const fnd::Point& a, const fnd::Point& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

// For the lines (0, 0), (10, 0), (10, 10) the length is 20, so 0.25 to 0.75 covers 5 to 15. The
// result moves to (5, 0) and draws lines to (10, 0) and (10, 5).
cg::Path trimmedPath(const cg::Path& path, double start, double end) {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    if (start <= 0 && end >= 1) {
        return path;
    }
    cg::Path trimmed;
    trimmed.setLineWidth(path.lineWidth());
    trimmed.setLineCapStyle(path.lineCapStyle());
    trimmed.setLineJoinStyle(path.lineJoinStyle());
    // An empty or reversed range gives a path without elements that still carries the line
    // attributes.
    if (end <= start) {
        return trimmed;
    }
    const auto lines = flatten(path);
    double total = 0;
    for (const auto& line : lines) {
        for (size_t i = 1; i < line.size(); ++i) {
            // Only drawn segments count; the jump from one sub-path to the next adds no length.
            total += distance(line[i - 1], line[i]);
        }
    }
    const double from = start * total;
    const double to = end * total;
    double walked = 0;
    for (const auto& line : lines) {
        // Starts afresh for each sub-path, so its first visible segment gets a moveTo and no line
        // joins two sub-paths.
        bool drawing = false;
        for (size_t i = 1; i < line.size(); ++i) {
            const double length = distance(line[i - 1], line[i]);
            const double a = walked;
            const double b = walked + length;
            walked = b;
            // Skips segments wholly before or after the range. Those without length go too, as
            // `at` divides by the length.
            if (b <= from || a >= to || length <= 0) {
                continue;
            }
            auto at = [&](double s) {
                const double t = std::clamp((s - a) / length, 0.0, 1.0);
                return fnd::Point{line[i - 1].x + (line[i].x - line[i - 1].x) * t,
                                  line[i - 1].y + (line[i].y - line[i - 1].y) * t};
            };
            if (!drawing) {
                trimmed.moveTo(at(std::max(a, from)));
                drawing = true;
            }
            trimmed.lineTo(at(std::min(b, to)));
        }
    }
    return trimmed;
}

void ShapeLayer::drawInContext(cg::Context& context) {
    // One moment serves all three keys, so the path and its stroke limits belong to the same frame
    // of an animation.
    const double time = Animation::now();
    const auto shownPath = presentationValueForKey("path", time);
    // path_ is tested by itself because valueForKey() turns a missing path into an empty one.
    if (!path_ || !shownPath) {
        return;
    }
    const cg::Path& presented = std::get<cg::Path>(*shownPath);
    if (presented.isEmpty()) {
        return;
    }
    const double strokeStart = std::get<double>(*presentationValueForKey("strokeStart", time));
    const double strokeEnd = std::get<double>(*presentationValueForKey("strokeEnd", time));
    // The layer's own attributes win over those recorded in the path.
    cg::Path shape = presented;
    shape.setUsesEvenOddFillRule(fillRule_ == cg::FillRule::EvenOdd);
    shape.setLineWidth(lineWidth_);
    shape.setLineCapStyle(lineCap_);
    shape.setLineJoinStyle(lineJoin_);
    shape.setLineDash(lineDashPattern_, lineDashPhase_);
    // Filling comes first, so the stroke lies on top of it. The fill takes the whole shape; the
    // stroke limits do not touch it.
    if (fillColor_) {
        context.setFillColor(*fillColor_);
        context.fill(shape);
    }
    if (strokeColor_ && lineWidth_ > 0) {
        context.setStrokeColor(*strokeColor_);
        // A full stroke uses the shape as it is, with its true curves instead of chords.
        if (strokeStart <= 0 && strokeEnd >= 1) {
            context.stroke(shape);
        } else {
            cg::Path part = trimmedPath(shape, strokeStart, strokeEnd);
            // trimmedPath() copies width, cap and join but not the dashes, so they are set again
            // here.
            part.setLineDash(lineDashPattern_, lineDashPhase_);
            if (!part.isEmpty()) {
                context.stroke(part);
            }
        }
    }
}

}  // namespace ui
