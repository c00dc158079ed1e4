#include "platform/ui/FloatingLabelTextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Appearance.h"

namespace ui {

namespace {

double floatingLabelHeight(const fnd::Font& font) {
    return std::ceil(fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight);
}

}  // namespace

void FloatingLabelTextField::buildParts() {
    TextField::buildParts();
    floatingLabel_ = create<Label>();
    floatingLabel_->setFont(floatingLabelFont_);
    floatingLabel_->setTextColor(floatingLabelTextColor_);
    floatingLabel_->setHidden(true);
    addSubview(floatingLabel_);
}

void FloatingLabelTextField::setFloatingLabelFont(const fnd::Font& font) {
    floatingLabelFont_ = font;
    Appearance::noteExplicitValue(*this, "floatingLabelFont");
    updateFloatingLabel();
}

void FloatingLabelTextField::setFloatingLabelTextColor(const cg::Color& color) {
    floatingLabelTextColor_ = color;
    updateFloatingLabel();
}

void FloatingLabelTextField::setFloatingLabelActiveTextColor(const cg::Color& color) {
    floatingLabelActiveTextColor_ = color;
    updateFloatingLabel();
}

bool FloatingLabelTextField::isFloatingLabelShown() const {
    return hasText() && !placeholder().empty();
}

void FloatingLabelTextField::setText(std::string text) {
    TextField::setText(std::move(text));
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
    floatingLabel_->setFont(floatingLabelFont_);
    floatingLabel_->setText(placeholder());
    floatingLabel_->setTextColor(isFirstResponder() ? floatingLabelActiveTextColor_
                                                    : floatingLabelTextColor_);
    floatingLabel_->setHidden(!isFloatingLabelShown());
    setNeedsLayout();
    setNeedsDisplay();
}

fnd::Rect FloatingLabelTextField::textRectForBounds(const fnd::Rect& bounds) const {
    fnd::Rect area = TextField::textRectForBounds(bounds);
    if (!isFloatingLabelShown()) {
        return area;
    }
    // The text takes the space under the label.
    double label = std::min(floatingLabelHeight(floatingLabelFont_), area.height());
    return fnd::Rect(area.origin.x, area.origin.y + label, area.width(), area.height() - label);
}

void FloatingLabelTextField::layoutSubviews() {
    TextField::layoutSubviews();
    fnd::Rect area = TextField::textRectForBounds(bounds());
    floatingLabel_->setTextAlignment(textAlignment());
    floatingLabel_->setFrame(
        fnd::Rect(area.origin.x, area.origin.y, area.width(),
                  std::min(floatingLabelHeight(floatingLabelFont_), area.height())));
}

}  // namespace ui
