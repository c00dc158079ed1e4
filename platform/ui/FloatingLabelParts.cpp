/*
 * Holds one label's font and two colours and pushes them into that label on behalf of a text
 * input. The setters store the value and then call floatingLabelStyleDidChange, whose overrides
 * end in showFloatingLabel. That method uses the label without a null check, so buildFloatingLabel
 * has to run before any setter.
 */
#include "platform/ui/FloatingLabelParts.h"

#include <cmath>

#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/View.h"

namespace ui {

void FloatingLabelParts::buildFloatingLabel(View& owner) {
    floatingLabel_ = create<Label>();
    floatingLabel_->setFont(floatingLabelFont_);
    floatingLabel_->setTextColor(floatingLabelTextColor_);
    floatingLabel_->setHidden(true);
    owner.addSubview(floatingLabel_);
}

void FloatingLabelParts::setFloatingLabelFont(const fnd::Font& font) {
    floatingLabelFont_ = font;
    // This class does not derive from Object, so the cast crosses to the Object side of the whole
    // input and gives null when there is none.
    if (auto* object = dynamic_cast<Object*>(this)) {
        Appearance::noteExplicitValue(*object, "floatingLabelFont");
    }
    floatingLabelStyleDidChange();
}

void FloatingLabelParts::setFloatingLabelTextColor(const cg::Color& color) {
    floatingLabelTextColor_ = color;
    floatingLabelStyleDidChange();
}

void FloatingLabelParts::setFloatingLabelActiveTextColor(const cg::Color& color) {
    floatingLabelActiveTextColor_ = color;
    floatingLabelStyleDidChange();
}

void FloatingLabelParts::showFloatingLabel(const std::string& placeholder, bool shown,
                                           bool active) {
    floatingLabel_->setFont(floatingLabelFont_);
    floatingLabel_->setText(placeholder);
    floatingLabel_->setTextColor(active ? floatingLabelActiveTextColor_ : floatingLabelTextColor_);
    floatingLabel_->setHidden(!shown);
}

double FloatingLabelParts::floatingLabelHeight() const {
    // Rounded up, so a line height of 14.3 takes 15.
    return std::ceil(fnd::TextMeasurer::shared()->metricsForFont(floatingLabelFont_).lineHeight);
}

}  // namespace ui
