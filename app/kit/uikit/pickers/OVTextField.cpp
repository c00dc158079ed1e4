/*
 * Builds the placeholder as attributed text from the field's font and the theme colour at the
 * moment of the call, so the font must be set first. Reading it back prefers the attributed text.
 */
#include "app/kit/uikit/pickers/OVTextField.h"

#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

void OVTextField::setPlaceholder(const std::optional<std::string>& placeholder) {
    if (!placeholder) {
        // Both forms are cleared, or placeholder() could still find text in the one left over.
        ui::TextField::setPlaceholder({});
        setAttributedPlaceholder(std::nullopt);
        return;
    }
    fnd::TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = UIColorOrvane::budgetLightTextColor().rgba();
    setAttributedPlaceholder(fnd::AttributedString(*placeholder, attributes));
}

std::string OVTextField::placeholder() const {
    if (const auto& attributed = attributedPlaceholder()) {
        return attributed->string();
    }
    return ui::TextField::placeholder();
}

}  // namespace orv
