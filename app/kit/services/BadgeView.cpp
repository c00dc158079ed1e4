/*
 * Measures and draws a small count badge, a filled rounded shape with white text. The badge width
 * and the text position both start from the same measurement in one shared font, so shape and text
 * agree. An empty text has zero width and draws nothing.
 */
#include "app/kit/services/BadgeView.h"

#include <algorithm>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

const fnd::Font& badgeFont() {
    static const fnd::Font font = fnd::Font::systemFontOfSize(BadgeView::kFontSize);
    return font;
}

// A closed rounded rectangle from the middle of the left edge, one tangent arc at each corner.
cg::Path roundedBadgePath(const fnd::Rect& box, double radius) {
    const double left = box.origin.x;
    const double top = box.origin.y;
    const double right = left + box.size.width;
    const double bottom = top + box.size.height;
    cg::Path path;
    // At a height of 18 and a radius of 9 the two left arcs meet at this point, so the left side
    // is a half circle with no straight part.
    path.moveTo(fnd::Point(left, top + box.size.height / 2));
    path.addArcToPoint(fnd::Point(left, top), fnd::Point(right, top), radius);
    path.addArcToPoint(fnd::Point(right, top), fnd::Point(right, bottom), radius);
    path.addArcToPoint(fnd::Point(right, bottom), fnd::Point(left, bottom), radius);
    path.addArcToPoint(fnd::Point(left, bottom), fnd::Point(left, top), radius);
    path.close();
    return path;
}

}  // namespace

double BadgeView::textWidth() const {
    if (textValue().empty()) {
        return 0;
    }
    const float width = static_cast<float>(
        fnd::TextMeasurer::shared()->sizeOfString(textValue(), badgeFont()).width);
    return static_cast<double>(width);
}

double BadgeView::width() const {
    if (textValue().empty()) {
        return 0;
    }
    // A measured 7 gives 10 + 8 = 18, as wide as high and so a circle; a measured 25 gives 33.
    return std::max(textWidth(), kMinimumTextWidth) + kHorizontalPadding;
}

fnd::Point BadgeView::textOrigin() const {
    const double measured = textWidth();
    // kHeight stands for the width here, since a narrow text gets a badge 18 wide: a measured 7
    // starts at 5.5. At exactly 10 both branches would give 4, so the text does not jump.
    const double x =
        measured > kMinimumTextWidth ? kHorizontalPadding / 2 : (kHeight - measured) / 2;
    const double y = ui::Environment::current().screenScale > 1 ? 0.5 : 0;
    return fnd::Point(x, y);
}

void BadgeView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    if (textValue().empty()) {
        return;
    }
    const fnd::Rect box = bounds();
    context.setFillColor(UIColorOrvane::badgeBackgroundColor());
    context.fill(roundedBadgePath(box, kCornerRadius));

    fnd::TextAttributes attributes;
    attributes.font = badgeFont();
    attributes.foregroundColor = fnd::Color::white();
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = fnd::TextAlignment::Left;
    attributes.paragraphStyle = paragraph;
    const fnd::Point origin = textOrigin();
    context.drawText(textValue(),
                     fnd::Rect(box.origin.x + origin.x, box.origin.y + origin.y, box.size.width,
                               box.size.height),
                     attributes, 1);
}

}  // namespace orv
