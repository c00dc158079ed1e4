/*
 * Draws a label's text inside fixed insets on a rounded, clipped background. Loading from an
 * interface file sets up clipping and colours, and each layout pass derives the corner radius
 * again from the current height.
 */
#include "app/kit/services/OVBadgeLabel.h"

#include <algorithm>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Layer.h"

namespace orv {

void OVBadgeLabel::awakeFromNib() {
    ui::Label::awakeFromNib();
    layer()->setMasksToBounds(true);
    setContentMode(ui::ContentMode::Center);
    updateCornerRadius();
    applyTheme();
}

void OVBadgeLabel::applyTheme() {
    setBackgroundColor(UIColorOrvane::badgeBackgroundColor());
    setTextColor(cg::Color::white());
}

void OVBadgeLabel::layoutSubviews() {
    ui::Label::layoutSubviews();
    updateCornerRadius();
}

void OVBadgeLabel::updateCornerRadius() {
    layer()->setCornerRadius(bounds().height() / 2);
}

fnd::Size OVBadgeLabel::intrinsicContentSize() const {
    const fnd::Size size = ui::Label::intrinsicContentSize();
    // The 4 and 12 are the sums of contentInsets and must change with them. A text 5 wide and 16
    // high gives height 20 and width max(17, 20) = 20, a circle of radius 10.
    const double height = size.height + 4;
    return fnd::Size(std::max(size.width + 12, height), height);
}

fnd::Rect OVBadgeLabel::textRectForBounds(const fnd::Rect& bounds,
                                          int64_t /*numberOfLines*/) const {
    return contentInsets().inset(bounds);
}

void OVBadgeLabel::drawTextInRect(cg::Context& context, const fnd::Rect& rect) {
    ui::Label::draw(context, contentInsets().inset(rect));
}

void OVBadgeLabel::draw(cg::Context& context, const fnd::Rect& rect) {
    drawTextInRect(context, rect);
}

}  // namespace orv
