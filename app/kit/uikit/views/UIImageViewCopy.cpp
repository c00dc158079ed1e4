/*
 * Gives an image view the shared view properties of another view, and its picture too if that view
 * is an image view.
 */
#include "app/kit/uikit/views/UIImageViewCopy.h"

#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/ui/ImageView.h"

namespace orv {

void UIImageViewCopy::copyMainPropertyFrom(ui::ImageView& imageView, const ui::View& source) {
    UIViewCopy::copyViewProperties(imageView, source);
    // With another kind of source the cast yields null and no picture is set.
    if (const auto* other = dynamic_cast<const ui::ImageView*>(&source)) {
        imageView.setImage(other->image());
    }
}

}  // namespace orv
