#include "platform/ui/FloatingLabelTextView.h"

#include <cmath>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Appearance.h"

namespace ui {

namespace {

double floatingTextViewLabelHeight(const fnd::Font& font) {
    return std::ceil(fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight);
}

// Text views keep this much from each side of their text container.
constexpr double kFloatingTextViewPadding = 5;

}  // namespace

void FloatingLabelTextView::buildParts() {
    TextView::buildParts();
    floatingLabel_ = create<Label>();
    floatingLabel_->setHidden(true);
    addSubview(floatingLabel_);
    baseTopInset_ = textContainerInset().top;
}

void FloatingLabelTextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    updateFloatingLabel();
}

void FloatingLabelTextView::setPlaceholderTextColor(const cg::Color& color) {
    placeholderTextColor_ = color;
    setNeedsDisplay();
}

void FloatingLabelTextView::setFloatingLabelFont(const fnd::Font& font) {
    floatingLabelFont_ = font;
    Appearance::noteExplicitValue(*this, "floatingLabelFont");
    updateFloatingLabel();
}

void FloatingLabelTextView::setFloatingLabelTextColor(const cg::Color& color) {
    floatingLabelTextColor_ = color;
    updateFloatingLabel();
}

void FloatingLabelTextView::setFloatingLabelActiveTextColor(const cg::Color& color) {
    floatingLabelActiveTextColor_ = color;
    updateFloatingLabel();
}

bool FloatingLabelTextView::isFloatingLabelShown() const {
    return hasText() && !placeholder_.empty();
}

void FloatingLabelTextView::setText(std::string text) {
    TextView::setText(std::move(text));
    updateFloatingLabel();
}

void FloatingLabelTextView::insertText(const std::string& text) {
    TextView::insertText(text);
    updateFloatingLabel();
}

void FloatingLabelTextView::deleteBackward() {
    TextView::deleteBackward();
    updateFloatingLabel();
}

void FloatingLabelTextView::didBecomeFirstResponder() {
    TextView::didBecomeFirstResponder();
    updateFloatingLabel();
}

void FloatingLabelTextView::didResignFirstResponder() {
    TextView::didResignFirstResponder();
    updateFloatingLabel();
}

void FloatingLabelTextView::updateFloatingLabel() {
    floatingLabel_->setFont(floatingLabelFont_);
    floatingLabel_->setText(placeholder_);
    floatingLabel_->setTextColor(isFirstResponder() ? floatingLabelActiveTextColor_
                                                    : floatingLabelTextColor_);
    bool shown = isFloatingLabelShown();
    floatingLabel_->setHidden(!shown);
    // The text starts under the label while it shows, so fitting sizes
    // count it.
    cg::EdgeInsets insets = textContainerInset();
    if (!labelRoomAdded_) {
        baseTopInset_ = insets.top;
    }
    insets.top = baseTopInset_ + (shown ? floatingTextViewLabelHeight(floatingLabelFont_) : 0);
    labelRoomAdded_ = shown;
    setTextContainerInset(insets);
    setNeedsLayout();
}

void FloatingLabelTextView::layoutSubviews() {
    TextView::layoutSubviews();
    const fnd::Rect b = bounds();
    floatingLabel_->setTextAlignment(textAlignment());
    floatingLabel_->setFrame(fnd::Rect(
        kFloatingTextViewPadding + textContainerInset().left, b.origin.y + baseTopInset_,
        std::max(0.0, b.width() - 2 * kFloatingTextViewPadding - textContainerInset().horizontal()),
        floatingTextViewLabelHeight(floatingLabelFont_)));
}

void FloatingLabelTextView::draw(cg::Context& context, const fnd::Rect& rect) {
    TextView::draw(context, rect);
    if (hasText() || placeholder_.empty()) {
        return;
    }
    fnd::TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = placeholderTextColor_.rgba();
    const fnd::Rect area =
        cg::insetBy(textContainerInset().inset(rect), kFloatingTextViewPadding, 0);
    context.drawText(fnd::AttributedString(placeholder_, attributes), area, 0);
}

}  // namespace ui
