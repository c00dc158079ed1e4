/*
 * Picks the picture's alignment once, at nib loading after the base set-up, and skips an unset or
 * released picture.
 */
#include "app/kit/uikit/cells/ImageAccessoryCell.h"

#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

void ImageAccessoryCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    auto picture = imageAccessoryView.lock();
    if (picture && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        picture->setContentMode(ui::ContentMode::Left);
    }
}

}  // namespace orv
