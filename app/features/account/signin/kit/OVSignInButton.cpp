/*
 * Places a square picture at the leading edge and a title that is centred across the button if it
 * clears the picture, or set beside it if not. Layout goes from the bounds to an inset content
 * rectangle, and from there to the two frames. The title's place depends on the picture's
 * rectangle, so both must be worked out from the same content rectangle. Right-to-left layouts
 * mirror the sides.
 */
#include "app/features/account/signin/kit/OVSignInButton.h"

#include <algorithm>
#include <cmath>

#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace orv {

void OVSignInButton::didInit() {
    ui::Button::didInit();
    commonInit();
    // Until this is set, titleRectForContentRect() returns the aligned rectangle without looking
    // at the picture.
    initialized_ = true;
}

void OVSignInButton::commonInit() {
    layer()->setCornerRadius(3);
    titleLabel()->setTextAlignment(fnd::TextAlignment::Center);
}

bool OVSignInButton::rightToLeft() const { return UIViewLayer::isRightToLeftLayoutDirection(*this); }

fnd::Rect OVSignInButton::contentRectForBounds(const fnd::Rect& bounds) const {
    // Takes 4 points off each side and stops at zero: a width of 6 gives 0, not -2.
    return fnd::Rect(bounds.origin.x + 4, bounds.origin.y + 4, std::max(0.0, bounds.width() - 8),
                     std::max(0.0, bounds.height() - 8));
}

fnd::Rect OVSignInButton::imageRectForContentRect(const fnd::Rect& contentRect) const {
    if (!currentImage()) return fnd::Rect(contentRect.origin.x, contentRect.origin.y, 0, 0);
    const double side = std::min(contentRect.width(), contentRect.height());
    // Bounds of 200 × 44 at the origin give content of 192 × 36 at x 4. The side is then 36, and x
    // is 4, or 4 + 192 - 36 = 160 from right to left.
    const double x = rightToLeft() ? contentRect.origin.x + contentRect.width() - side : contentRect.origin.x;
    return fnd::Rect(x, contentRect.origin.y, side, side);
}

fnd::Rect OVSignInButton::defaultTitleRect(const fnd::Rect& area) const {
    const fnd::Size fitting = titleLabel()->sizeThatFits(fnd::Size{area.width(), area.height()});
    // A title that measures larger than its area is held to it, so it cannot start outside.
    const double width = std::min(fitting.width, area.width());
    const double height = std::min(fitting.height, area.height());
    double x = area.origin.x + (area.width() - width) / 2;
    switch (effectiveContentHorizontalAlignment()) {
        case ui::ContentHorizontalAlignment::Left:
            x = area.origin.x;
            break;
        case ui::ContentHorizontalAlignment::Right:
            x = area.origin.x + area.width() - width;
            break;
        default:
            break;
    }
    return fnd::Rect(x, area.origin.y + (area.height() - height) / 2, width, height);
}

fnd::Rect OVSignInButton::titleRectForContentRect(const fnd::Rect& contentRect) const {
    const bool rtl = rightToLeft();
    // 8 from the leading edge and 4 from the trailing one.
    const double narrowed = std::max(0.0, contentRect.width() - 12);
    const fnd::Rect area(contentRect.origin.x + (rtl ? 4 : 8), contentRect.origin.y, narrowed, contentRect.height());
    fnd::Rect title = defaultTitleRect(area);
    if (!initialized_) return title;
    const fnd::Rect image = imageRectForContentRect(contentRect);
    const double lineHeight =
        fnd::TextMeasurer::shared()->metricsForFont(titleLabel()->font()).lineHeight;
    // Rounding both up keeps a fraction from passing for a second line: 20.6 against 20.3 is still
    // 21 against 21.
    const bool oneLine = std::ceil(static_cast<float>(title.height())) <= std::ceil(static_cast<float>(lineHeight));
    // The picture's width is taken off twice because a centred title needs the same room on both
    // sides. With content of 192 and a picture of 36, the limit is 180 - 72 = 108; such a title
    // runs from 46 to 154, clear of the picture's end at 40.
    if (oneLine && title.width() <= area.width() - 2 * image.width()) {
        const double centre = contentRect.origin.x + contentRect.width() / 2;
        return fnd::Rect(centre - title.width() / 2, title.origin.y, title.width(), title.height());
    }
    // Otherwise the title sits 8 points from the picture: at 4 + 36 + 8 = 48, or, from right to
    // left, ending at 160 - 8 = 152.
    const double x = rtl ? image.origin.x - 8 - title.width() : image.origin.x + image.width() + 8;
    return fnd::Rect(x, title.origin.y, title.width(), title.height());
}

void OVSignInButton::layoutSubviews() {
    // Goes first, so that the frames set below replace those of the base class.
    ui::Button::layoutSubviews();
    const fnd::Rect content = contentRectForBounds(bounds());
    imageView()->setFrame(imageRectForContentRect(content));
    titleLabel()->setFrame(titleRectForContentRect(content));
}

}  // namespace orv
