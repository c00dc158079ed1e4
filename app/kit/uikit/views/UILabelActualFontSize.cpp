/*
 * Measures the size a label's text is shrunk to, and fills a label from another view. Measuring
 * runs the label's text, font and frame size through the shared text measurer, which leaves the
 * shrink factor in a drawing context. Copying delegates the general view properties to UIViewCopy,
 * then takes the text properties according to the source's runtime type.
 */
#include "app/kit/uikit/views/UILabelActualFontSize.h"

#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orv {

double UILabelActualFontSize::actualFontSize(const ui::Label& label) {
    fnd::TextAttributes attributes;
    attributes.font = label.font();
    const fnd::AttributedString text(label.text(), attributes);
    // Carries the minimum scale in and the scale actually used back out, so it is read after the
    // measuring call. Text 80 points wide at size 16 in a 60-point frame gives 0.75, hence 12.
    fnd::StringDrawingContext context;
    context.minimumScaleFactor = label.minimumScaleFactor();
    fnd::TextMeasurer::shared()->boundingRectWithSize(
        text, label.frame().size, fnd::kStringDrawingUsesLineFragmentOrigin, &context);
    return label.font().pointSize() * context.actualScaleFactor;
}

void UILabelActualFontSize::copyMainPropertyFrom(ui::Label& label, const ui::View& source) {
    // Saved before the general copy, which would otherwise replace them with the source's values.
    const auto background = label.backgroundColor();
    const auto contentMode = label.contentMode();
    UIViewCopy::copyViewProperties(label, source);
    label.setContentMode(contentMode);
    label.setBackgroundColor(background);

    // A source that is neither a label nor a text field leaves font and text untouched.
    if (const auto* other = dynamic_cast<const ui::Label*>(&source)) {
        label.setFont(other->font());
        label.setText(other->text());
        label.setTextColor(other->textColor());
        label.setNumberOfLines(other->numberOfLines());
        label.setTextAlignment(other->textAlignment());
    } else if (const auto* field = dynamic_cast<const ui::TextField*>(&source)) {
        label.setFont(field->font());
        label.setText(field->text());
        label.setTextColor(field->textColor());
        label.setTextAlignment(field->textAlignment());
    }
}

}  // namespace orv
