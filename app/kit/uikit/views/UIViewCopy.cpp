/*
 * Copies the look of one view onto another, choosing the copier by the runtime type of the
 * receiver, not of the source. The source travels on as a plain View, so this dispatch promises a
 * copier nothing about its kind. Receivers that match no branch get the shared view properties
 * alone.
 */
#include "app/kit/uikit/views/UIViewCopy.h"

#include "app/kit/uikit/views/UIImageViewCopy.h"
#include "app/kit/uikit/views/UILabelActualFontSize.h"
#include "app/kit/uikit/views/UITextFieldCopy.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace orv {

void UIViewCopy::copyMainPropertyFrom(ui::View& view, const ui::View& source) {
    // Asked first, so that an application class derived from Label, TextField or ImageView uses
    // its own copying and not the stock one.
    if (auto* custom = dynamic_cast<MainPropertyCopying*>(&view)) {
        custom->copyMainPropertyFrom(source);
    } else if (auto* label = dynamic_cast<ui::Label*>(&view)) {
        UILabelActualFontSize::copyMainPropertyFrom(*label, source);
    } else if (auto* field = dynamic_cast<ui::TextField*>(&view)) {
        UITextFieldCopy::copyMainPropertyFrom(*field, source);
    } else if (auto* imageView = dynamic_cast<ui::ImageView*>(&view)) {
        UIImageViewCopy::copyMainPropertyFrom(*imageView, source);
    } else {
        copyViewProperties(view, source);
    }
}

void UIViewCopy::copyViewProperties(ui::View& view, const ui::View& source) {
    view.setFrame(source.frame());
    view.setBackgroundColor(source.backgroundColor());
    // An inherited tint becomes the receiver's own tint here.
    view.setTintColor(source.tintColor());
    view.setContentMode(source.contentMode());
}

}  // namespace orv
