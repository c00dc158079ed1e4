/*
 * Chooses theme 0's background picture by device idiom and the screen's longer side, and redraws
 * one of the candidates to fit the widget. The scaling fills the target completely and lets the
 * overflow be cut off, so no clear border is left.
 */
#include "extensions/today/views/WidgetImages.h"

#include <algorithm>

#include "platform/graphics/ImageContext.h"
#include "platform/ui/Environment.h"

namespace orv::today {

cg::ImagePtr WidgetImages::backgroundImage(int64_t theme, double width) {
    if (theme != 0) {
        return nullptr;
    }
    const ui::Environment& environment = ui::Environment::current();
    const double longer = std::max(environment.screenSize.width, environment.screenSize.height);
    if (environment.isPad()) {
        return cg::Image::imageNamed(longer >= 1366 ? "iPadPro12" : "iPad");
    }
    if (longer >= 736) {
        return cg::Image::imageNamed("iPhonePlus");
    }
    if (longer >= 667) {
        auto image = cg::Image::imageNamed("iPhone6");
        // A missing picture has to stay null here, as the caller takes null to mean a plain
        // colour.
        return image ? imageScaledToSizeWithAspectHeight(image, fnd::Size(width, longer)) : nullptr;
    }
    return cg::Image::imageNamed("iPhone5");
}

cg::ImagePtr WidgetImages::imageScaledToSizeWithAspectHeight(const cg::ImagePtr& image,
                                                             fnd::Size size) {
    if (!image) {
        return nullptr;
    }
    const fnd::Size own = image->size();
    // Keeps zero sizes out of the divisions below; the image comes back unscaled.
    if (own.width <= 0 || own.height <= 0 || size.width <= 0 || size.height <= 0) {
        return image;
    }
    // A 100 × 50 image into 200 × 300 would be 600 wide, so it is drawn at x = -200.
    const double aspectWidth = size.height * own.width / own.height;
    fnd::Size drawn = aspectWidth < size.width
                          ? fnd::Size(size.width, size.width * own.height / own.width)
                          : fnd::Size(aspectWidth, size.height);
    cg::ImageContextScope scope(size, false, cg::ImageContext::mainScreenScale());
    image->drawInRect(fnd::Rect((size.width - drawn.width) / 2, 0, drawn.width, drawn.height));
    auto result = scope.image();
    return result ? result : image;
}

}  // namespace orv::today
