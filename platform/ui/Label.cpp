/*
 * Draws a piece of text and reports how much room it needs. Setters record a value and mark what
 * it affects: the intrinsic size, the drawing, or both. Measuring and drawing both start from
 * textToDraw(), which merges the label's font, colour, alignment and line breaking with its
 * content, so they agree on the text. draw() keeps its last prepared layout and makes a new one
 * only when that no longer fits.
 */
#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/ui/TextStyling.h"

namespace ui {

Label::Label(const fnd::Rect& frame) : View(frame) {}

void Label::setText(std::string text) {
    assertMainThread();
    content_.setText(std::move(text));
    textDidChange();
}

void Label::setAttributedText(std::optional<fnd::AttributedString> text) {
    assertMainThread();
    content_.setAttributedText(std::move(text));
    textDidChange();
}

// For changes that can alter the text's size as well as its look. Setters for colour, alignment or
// state only ask for a redraw.
void Label::textDidChange() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setFont(const fnd::Font& font) {
    font_ = font;
    textDidChange();
}

void Label::setTextColor(const cg::Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<cg::Color> color) {
    highlightedTextColor_ = std::move(color);
    setNeedsDisplay();
}

void Label::setTextAlignment(fnd::TextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int64_t lines) {
    numberOfLines_ = lines;
    textDidChange();
}

void Label::setLineBreakMode(fnd::LineBreakMode mode) {
    lineBreakMode_ = mode;
    textDidChange();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    // The intrinsic size stays valid, because it is measured from the unshrunk text; shrinking
    // happens only in draw().
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = factor;
    setNeedsDisplay();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    // Enters only into the intrinsic size, so no redraw is asked for.
    preferredMaxLayoutWidth_ = width;
    invalidateIntrinsicContentSize();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

fnd::AttributedString Label::textToDraw() const {
    cg::Color color = textColor_;
    if (highlighted_ && highlightedTextColor_) {
        color = *highlightedTextColor_;
    }
    // Applied after the highlight choice, so a disabled label dims whichever colour won: alpha 0.8
    // becomes 0.4.
    if (!enabled_) {
        color = color.colorWithAlphaComponent(color.alpha() * 0.5);
    }
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    const auto base = TextStyling::attributes(
        font_, color, TextStyling::resolvedAlignment(textAlignment_, rtl), lineBreakMode_);
    if (content_.attributed()) {
        return TextStyling::underlay(*content_.attributed(), base);
    }
    return fnd::AttributedString(content_.text(), base);
}

fnd::Size Label::sizeThatFits(const fnd::Size& size) const {
    // A one-line label passes 0 as the width, so its result does not depend on the size offered.
    return TextStyling::measure(textToDraw(), numberOfLines_ == 1 ? 0 : size.width, numberOfLines_);
}

fnd::Size Label::intrinsicContentSize() const {
    double width = 0;
    if (numberOfLines_ != 1) {
        // Without a preferred width, a label of several lines measures against its present width,
        // so the result depends on the bounds it has when asked.
        width = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : bounds().width();
    }
    return TextStyling::measure(textToDraw(), width, numberOfLines_);
}

void Label::draw(cg::Context& context, const fnd::Rect& rect) {
    fnd::AttributedString text = textToDraw();
    if (text.length() == 0) {
        return;
    }
    if (adjustsFontSize_) {
        const double factor =
            TextStyling::shrinkFactor(text, rect.size, minimumScaleFactor_, numberOfLines_);
        // Fonts are only ever scaled down; a factor of 1 or more leaves the text as it is.
        if (factor < 1) {
            text = fnd::attributedStringScalingFonts(text, factor);
        }
    }
    // Text shorter than the bounds is centred vertically, as labels do.
    const fnd::Size used = TextStyling::measure(text, rect.width(), numberOfLines_);
    // Measured after any shrinking and limited to the rectangle, so the offset below is never
    // negative: 20 points of text in 50 start 15 down, while text that is too tall starts at the
    // top.
    const double height = std::min(used.height, rect.height());
    const fnd::Rect area(rect.origin.x, rect.origin.y + (rect.height() - height) / 2, rect.width(),
                         height);
    // Checked against the text as finally scaled, the area and the line limit, so repeated drawing
    // of an unchanged label reuses the layout.
    if (!drawn_ || !drawn_->isFor(text, area.size, numberOfLines_)) {
        drawn_ = cg::PreparedText::make(text, area.size, numberOfLines_);
    }
    context.drawText(*drawn_, area.origin);
}

void Label::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    attributes.emplace_back("text", "\"" + content_.text() + "\"");
}

}  // namespace ui
