/*
 * Shows a text field's placeholder in a small label while the field has text. The overrides that
 * change text or focus run the base first and then updateFloatingLabel, which reads the new state,
 * restyles the label and asks for layout and drawing. textRectForBounds lowers the text by the
 * label's height, and layoutSubviews puts the label in the strip this frees.
 */
#include "platform/ui/FloatingLabelTextField.h"

#include <algorithm>

#include "platform/graphics/Geometry.h"

namespace ui {

void FloatingLabelTextField::buildParts() {
    TextField::buildParts();
    buildFloatingLabel(*this);
}

bool FloatingLabelTextField::isFloatingLabelShown() const {
    return hasText() && !placeholder().empty();
}

void FloatingLabelTextField::setText(std::string text) {
    TextField::setText(std::move(text));
    updateFloatingLabel();
}

void FloatingLabelTextField::replaceTextBytes(size_t from, size_t count,
                                              std::string_view replacement) {
    TextField::replaceTextBytes(from, count, replacement);
    updateFloatingLabel();
}

void FloatingLabelTextField::setAttributedText(std::optional<fnd::AttributedString> text) {
    TextField::setAttributedText(std::move(text));
    updateFloatingLabel();
}

void FloatingLabelTextField::insertText(const std::string& text) {
    TextField::insertText(text);
    updateFloatingLabel();
}

void FloatingLabelTextField::deleteBackward() {
    TextField::deleteBackward();
    updateFloatingLabel();
}

void FloatingLabelTextField::didBecomeFirstResponder() {
    TextField::didBecomeFirstResponder();
    updateFloatingLabel();
}

void FloatingLabelTextField::didResignFirstResponder() {
    TextField::didResignFirstResponder();
    updateFloatingLabel();
}

void FloatingLabelTextField::updateFloatingLabel() {
    showFloatingLabel(placeholder(), isFloatingLabelShown(), isFirstResponder());
    setNeedsLayout();
    setNeedsDisplay();
}

fnd::Rect FloatingLabelTextField::textRectForBounds(const fnd::Rect& bounds) const {
    fnd::Rect area = TextField::textRectForBounds(bounds);
    if (!isFloatingLabelShown()) {
        return area;
    }
    // The text takes the space under the label.
    double label = std::min(floatingLabelHeight(), area.height());
    // The bottom edge stays put: an area 44 high at y 0 with a label of 15 gives y 15 and height
    // 29. The cap above keeps the height from going negative, so an area 10 high leaves 0.
    return fnd::Rect(area.origin.x, area.origin.y + label, area.width(), area.height() - label);
}

void FloatingLabelTextField::layoutSubviews() {
    TextField::layoutSubviews();
    // This needs the base version: the override returns the area already lowered, which would put
    // the label down where the text starts.
    fnd::Rect area = TextField::textRectForBounds(bounds());
    floatingLabel()->setTextAlignment(textAlignment());
    floatingLabel()->setFrame(fnd::Rect(area.origin.x, area.origin.y, area.width(),
                                        std::min(floatingLabelHeight(), area.height())));
}

}  // namespace ui
