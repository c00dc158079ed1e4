/*
 * Keeps the image view's corner radius in step with a flag and the image view's bounds,
 * remembering the last bounds so that an unchanged layout skips the work.
 */
#include "app/kit/uikit/views/OVRoundedImageButton.h"

#include <algorithm>

namespace orv {

void OVRoundedImageButton::setRoundedImageView(bool rounded) {
    if (rounded == roundedImageView_) {
        return;
    }
    roundedImageView_ = rounded;
    setNeedsDisplay();
    setNeedsLayout();
}

void OVRoundedImageButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const auto& imageLayer = imageView()->layer();
    if (!roundedImageView_) {
        imageLayer->setCornerRadius(0);
        // Rounding again later computes afresh, even for the same bounds.
        hasRounding_ = false;
        return;
    }
    const fnd::Rect bounds = imageView()->bounds();
    // The bounds alone can't tell a first rounding from a repeated one, hence the extra flag.
    if (hasRounding_ && bounds == lastUsedImageViewBounds_) {
        return;
    }
    imageLayer->setCornerRadius(std::min(bounds.width(), bounds.height()) / 2);
    lastUsedImageViewBounds_ = bounds;
    hasRounding_ = true;
}

}  // namespace orv
