/*
 * Draws a horizontal bar whose filled width follows a progress value held between 0 and 1. The
 * setters store their value and ask for a redraw, and drawing reads both back.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cstdio>

#include "platform/graphics/Context.h"

namespace ui {

ProgressView::ProgressView(ProgressViewStyle style) : View(fnd::Rect(0, 0, 0, 2)), style_(style) {}

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

fnd::Size ProgressView::intrinsicContentSize() const {
    return {kNoIntrinsicMetric, 2};
}

void ProgressView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    if (style_ == ProgressViewStyle::Default) {
        context.setFillColor(cg::Color(0.0, 0.0, 0.0, 0.1));
        context.fillRect(b);
    }
    context.setFillColor(tintColor());
    // Painted after the track, so it covers it: a bar 100 wide at progress 0.25 gets a fill 25
    // wide.
    context.fillRect(fnd::Rect(b.origin.x, b.origin.y, b.width() * progress_, b.size.height));
}

void ProgressView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    char text[16];
    // Two decimals, so 0.256 is dumped as "0.26".
    std::snprintf(text, sizeof text, "%.2f", progress_);
    attributes.emplace_back("progress", text);
}

}  // namespace ui
