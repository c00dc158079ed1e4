/*
 * Gives a text view a placeholder that is drawn in place while there is no text and moves into a
 * small label once there is some. Changes of text, focus, placeholder or label style end in
 * updateFloatingLabel, which makes room by raising the top text inset. baseTopInset_ and
 * labelRoomAdded_ remember how much of that inset is not label room, so the room can be taken away
 * again.
 */
#include "platform/ui/FloatingLabelTextView.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace ui {

namespace {

// Text views keep this much from each side of their text container.
constexpr double kFloatingTextViewPadding = 5;

}  // namespace

void FloatingLabelTextView::buildParts() {
    TextView::buildParts();
    buildFloatingLabel(*this);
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
    bool shown = isFloatingLabelShown();
    showFloatingLabel(placeholder_, shown, isFirstResponder());
    // The text starts under the label while it shows, so fitting sizes
    // count it.
    cg::EdgeInsets insets = textContainerInset();
    // The current top inset is the plain one only while no label room is in it. With a base of 8
    // and a label of 15, the first update with text sets 23; the next keeps 8 as the base and sets
    // 23 again instead of 38, and emptying the text returns to 8.
    if (!labelRoomAdded_) {
        baseTopInset_ = insets.top;
    }
    insets.top = baseTopInset_ + (shown ? floatingLabelHeight() : 0);
    labelRoomAdded_ = shown;
    setTextContainerInset(insets);
    setNeedsLayout();
}

void FloatingLabelTextView::layoutSubviews() {
    TextView::layoutSubviews();
    const fnd::Rect b = bounds();
    const cg::EdgeInsets& insets = textContainerInset();
    floatingLabel()->setTextAlignment(textAlignment());
    // The top comes from baseTopInset_, because insets.top already includes the label's own
    // height. The width stops at 0 when the padding and insets exceed the view.
    floatingLabel()->setFrame(
        fnd::Rect(kFloatingTextViewPadding + insets.left, b.origin.y + baseTopInset_,
                  std::max(0.0, b.width() - 2 * kFloatingTextViewPadding - insets.horizontal()),
                  floatingLabelHeight()));
}

void FloatingLabelTextView::draw(cg::Context& context, const fnd::Rect& rect) {
    TextView::draw(context, rect);
    // With text present the label carries the placeholder, so drawing it here too would put it
    // over the text.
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
