/*
 * Paints an axial gradient as a run of flat-coloured bands laid side by side along the axis. The
 * setters store a value on the main thread and mark the layer for redisplay, so nothing is
 * computed until it is drawn. Drawing then maps the unit points into the bounds, takes the
 * locations from stops() and asks colorAt() for the colour in the middle of each band.
 */
#include "platform/ui/GradientLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace ui {

// Colours and locations may be set in either order: their counts are compared only when stops() is
// called, and while they differ the colours are spread evenly.
void GradientLayer::setColors(std::vector<cg::Color> colors) {
    assertMainThread();
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void GradientLayer::setLocations(std::vector<double> locations) {
    assertMainThread();
    locations_ = std::move(locations);
    setNeedsDisplay();
}

void GradientLayer::setStartPoint(const fnd::Point& point) {
    assertMainThread();
    startPoint_ = point;
    setNeedsDisplay();
}

void GradientLayer::setEndPoint(const fnd::Point& point) {
    assertMainThread();
    endPoint_ = point;
    setNeedsDisplay();
}

// The given locations are dropped whenever the counts differ, not only when there are none: three
// colours with two locations give 0, 0.5 and 1.
std::vector<double> GradientLayer::stops() const {
    if (locations_.size() == colors_.size()) {
        return locations_;
    }
    std::vector<double> even;
    const size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
        even.push_back(n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
    }
    return even;
}

cg::Color GradientLayer::colorAt(double t) const {
    if (colors_.empty()) {
        return cg::Color::clear();
    }
    const auto at = stops();
    if (t <= at.front()) {
        return colors_.front();
    }
    for (size_t i = 1; i < colors_.size(); ++i) {
        // The strict comparison puts a `t` on a hard step on its far side: with locations 0, 0.5,
        // 0.5, 1 and t = 0.5 the loop passes i = 1 and 2, and i = 3 gives p = 0, the third colour.
        if (t < at[i]) {
            const double span = at[i] - at[i - 1];
            const double p = span > 0 ? (t - at[i - 1]) / span : 1;
            const cg::Color& a = colors_[i - 1];
            const cg::Color& b = colors_[i];
            return cg::Color(a.red() + (b.red() - a.red()) * p,
                             a.green() + (b.green() - a.green()) * p,
                             a.blue() + (b.blue() - a.blue()) * p,
                             a.alpha() + (b.alpha() - a.alpha()) * p);
        }
    }
    return colors_.back();
}

void GradientLayer::drawInContext(cg::Context& context) {
    if (colors_.empty()) {
        return;
    }
    const fnd::Rect& area = bounds();
    const fnd::Point s{area.origin.x + startPoint_.x * area.width(),
                       area.origin.y + startPoint_.y * area.height()};
    const fnd::Point e{area.origin.x + endPoint_.x * area.width(),
                       area.origin.y + endPoint_.y * area.height()};
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    const double length = std::hypot(dx, dy);
    // Start and end coincide, or the bounds have no extent along the axis. There is no direction
    // to draw in, and the divisions by `length` below need it above zero.
    if (length <= 0) {
        context.setFillColor(colors_.front());
        context.fillRect(area);
        return;
    }
    // Bands across the axis, reaching past the bounds on every side.
    const double reach = std::hypot(area.width(), area.height()) + length;
    // The axis turned by a right angle and stretched to `reach`. In bounds of 100 by 50 with the
    // default points the axis is 50 long, `reach` is about 161.8 and each band extends that far to
    // either side.
    const fnd::Point across{-dy / length * reach, dx / length * reach};
    auto band = [&](double t0, double t1, const cg::Color& color) {
        const fnd::Point a{s.x + dx * t0, s.y + dy * t0};
        const fnd::Point b{s.x + dx * t1, s.y + dy * t1};
        cg::Path path;
        path.moveTo({a.x - across.x, a.y - across.y});
        path.lineTo({b.x - across.x, b.y - across.y});
        path.lineTo({b.x + across.x, b.y + across.y});
        path.lineTo({a.x + across.x, a.y + across.y});
        path.close();
        context.setFillColor(color);
        context.fill(path);
    };
    // The bands overshoot the bounds on purpose, so the clip has to be in place before the first
    // one and is undone at the end.
    context.saveGState();
    context.clipToRect(area);
    const auto at = stops();
    // The same overshoot as a multiple of the axis, about 4.24 in that example, for the two end
    // bands that carry the first and last colour outwards.
    const double far = reach / length + 1;
    band(-far, at.front(), colors_.front());
    band(at.back(), far, colors_.back());
    for (size_t i = 1; i < colors_.size(); ++i) {
        const double t0 = at[i - 1];
        const double t1 = at[i];
        if (t1 <= t0) {
            continue;
        }
        if (colors_[i - 1] == colors_[i]) {
            band(t0, t1, colors_[i]);
            continue;
        }
        // About one band a point along the axis.
        const int steps = std::clamp(static_cast<int>(std::ceil((t1 - t0) * length)), 1, 512);
        // Each band takes the colour at its middle: from 0 to 0.5 on a 100 point axis there are 50
        // bands, the first running from 0 to 0.01 and coloured as at 0.005.
        for (int k = 0; k < steps; ++k) {
            const double a = t0 + (t1 - t0) * k / steps;
            const double b = t0 + (t1 - t0) * (k + 1) / steps;
            band(a, b, colorAt((a + b) / 2));
        }
    }
    context.restoreGState();
}

}  // namespace ui
