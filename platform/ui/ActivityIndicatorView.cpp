/*
 * Draws the spinner and keeps its visibility in step with whether it is animating. Setters change
 * stored state and ask for a redraw, and draw() reads style, colour and bounds afresh each time.
 * The style decides the natural size and the fallback colour; a colour set explicitly wins until
 * the style next changes.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace ui {
namespace {

constexpr double kLargeSize = 37;
constexpr double kSmallSize = 20;

const char* styleName(ActivityIndicatorViewStyle style) {
    switch (style) {
        case ActivityIndicatorViewStyle::WhiteLarge:
            return "whiteLarge";
        case ActivityIndicatorViewStyle::White:
            return "white";
        case ActivityIndicatorViewStyle::Gray:
            return "gray";
        case ActivityIndicatorViewStyle::Medium:
            return "medium";
        case ActivityIndicatorViewStyle::Large:
            return "large";
    }
    return "?";
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(const fnd::Rect& frame) : View(frame) {}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(fnd::Rect()), style_(style), sizedByStyle_(true) {}

// A spinner made from a style has an empty frame until this point, where sizeToFit() gives it 37
// or 20 points a side. One made with a frame keeps it.
void ActivityIndicatorView::buildParts() {
    View::buildParts();
    if (sizedByStyle_) {
        sizeToFit();
    }
    setHidden(hidesWhenStopped_);
}

bool ActivityIndicatorView::isLarge() const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ||
           style_ == ActivityIndicatorViewStyle::Large;
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    // Dropping the explicit colour lets color() fall back to the new style's. The frame is not
    // refitted here, so a spinner framed 320 by 100 stays that size.
    color_.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

cg::Color ActivityIndicatorView::color() const {
    if (color_) {
        return *color_;
    }
    switch (style_) {
        case ActivityIndicatorViewStyle::White:
        case ActivityIndicatorViewStyle::WhiteLarge:
            return cg::Color::white();
        default:
            return cg::Color::white(0.5);
    }
}

// Passing nullopt goes back to the style's colour.
void ActivityIndicatorView::setColor(std::optional<cg::Color> color) {
    color_ = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the view stays visible whatever the flag says; stopAnimating() applies the
    // new value.
    if (!animating_) {
        setHidden(hides);
    }
}

void ActivityIndicatorView::startAnimating() {
    assertMainThread();
    animating_ = true;
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    assertMainThread();
    animating_ = false;
    if (hidesWhenStopped_) {
        setHidden(true);
    }
    setNeedsDisplay();
}

fnd::Size ActivityIndicatorView::intrinsicContentSize() const {
    const double side = isLarge() ? kLargeSize : kSmallSize;
    return {side, side};
}

fnd::Size ActivityIndicatorView::sizeThatFits(const fnd::Size& /*size*/) const {
    return intrinsicContentSize();
}

void ActivityIndicatorView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    // The shorter edge and the style's size both limit the spinner: a large one is 37 across in a
    // 320 by 100 frame, but shrinks to 10 in a 10 by 30 frame.
    const double side = std::min({b.width(), b.height(), intrinsicContentSize().width});
    const fnd::Point centre{cg::midX(b), cg::midY(b)};
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const cg::Color base = color();
    for (int i = 0; i < 12; ++i) {
        // Spokes are 30 degrees apart, from minus 90: spoke 0 points towards smaller y, spoke 3
        // towards larger x.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 6;
        cg::Path spoke;
        spoke.moveTo({centre.x + inner * std::cos(angle), centre.y + inner * std::sin(angle)});
        spoke.lineTo({centre.x + outer * std::cos(angle), centre.y + outer * std::sin(angle)});
        spoke.setLineWidth(std::max(1.5, side / 12));
        spoke.setLineCapStyle(cg::LineCap::Round);
        // The leading spoke is solid; the trail fades behind it.
        const double fade = 1.0 - (11 - i) / 14.0;
        // Fade runs from 1 - 11/14, about 0.21, at spoke 0 up to 1 at spoke 11. It multiplies the
        // colour's own alpha, so a translucent colour stays translucent.
        context.setStrokeColor(base.colorWithAlphaComponent(base.alpha() * fade));
        context.stroke(spoke);
    }
}

void ActivityIndicatorView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    attributes.emplace_back("style", styleName(style_));
    attributes.emplace_back("animating", animating_ ? "YES" : "NO");
}

}  // namespace ui
