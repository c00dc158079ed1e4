/*
 * Rounds the layer again after loading from a nib and after each layout pass, so the corner radius
 * follows the frame's current size.
 */
#include "app/kit/uikit/views/OVCircleImageView.h"

#include <algorithm>

namespace orv {

void OVCircleImageView::awakeFromNib() {
    ui::ImageView::awakeFromNib();
    applyRounding();
}

void OVCircleImageView::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    applyRounding();
}

void OVCircleImageView::applyRounding() {
    const fnd::Size size = frame().size;
    layer()->setMasksToBounds(true);
    layer()->setCornerRadius(std::max(size.width, size.height) / 2);
}

}  // namespace orv
