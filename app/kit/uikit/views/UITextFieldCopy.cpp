/*
 * Fills a text field from another view: first the general view properties through UIViewCopy, then
 * the text properties if the source is a text field or a label.
 */
#include "app/kit/uikit/views/UITextFieldCopy.h"

#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

void UITextFieldCopy::copyMainPropertyFrom(ui::TextField& field, const ui::View& source) {
    UIViewCopy::copyViewProperties(field, source);
    // Any other kind of view matches neither cast and leaves the field's text, text colour and
    // alignment alone.
    if (const auto* other = dynamic_cast<const ui::TextField*>(&source)) {
        field.setText(other->text());
        field.setTextColor(other->textColor());
        field.setTextAlignment(other->textAlignment());
    }
    if (const auto* label = dynamic_cast<const ui::Label*>(&source)) {
        field.setText(label->text());
        field.setTextColor(label->textColor());
        field.setTextAlignment(label->textAlignment());
    }
}

}  // namespace orv
