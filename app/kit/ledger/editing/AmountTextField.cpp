/*
 * Text changes and layout passes run the base field's version first and then hide the floating
 * label, so a label the base has just shown is hidden again before the call returns.
 */
#include "app/kit/ledger/editing/AmountTextField.h"

#include "platform/ui/Label.h"

namespace orv {

void AmountTextField::setText(std::string text) {
    ui::FloatingLabelTextField::setText(std::move(text));
    hideFloatingLabel();
}

void AmountTextField::replaceTextBytes(size_t from, size_t count, std::string_view replacement) {
    ui::FloatingLabelTextField::replaceTextBytes(from, count, replacement);
    hideFloatingLabel();
}

void AmountTextField::setAttributedText(std::optional<fnd::AttributedString> text) {
    ui::FloatingLabelTextField::setAttributedText(std::move(text));
    hideFloatingLabel();
}

// Takes the plain text field's rectangle, so the text gives up no room to a label.
fnd::Rect AmountTextField::textRectForBounds(const fnd::Rect& bounds) const {
    return ui::TextField::textRectForBounds(bounds);
}

void AmountTextField::layoutSubviews() {
    ui::FloatingLabelTextField::layoutSubviews();
    hideFloatingLabel();
}

void AmountTextField::hideFloatingLabel() {
    if (const auto& label = floatingLabel()) {
        label->setHidden(true);
    }
}

}  // namespace orv
