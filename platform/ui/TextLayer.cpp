/*
 * Keeps a plain or an attributed string beside layer-wide styling, and turns the two into one
 * attributed string when it is needed. The setters check the main thread, store their value and
 * ask for a redraw; they compute nothing, so they may be called in any order. Drawing calls
 * textToDraw, which reads the stored state afresh, then paints the result inside the bounds.
 */
#include "platform/ui/TextLayer.h"

#include "platform/graphics/Context.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TextStyling.h"

namespace ui {

namespace {

// Natural leaves the switch for the last return, so it passes through unresolved; textToDraw
// settles it for right-to-left.
fnd::TextAlignment textAlignmentOfMode(TextAlignmentMode mode) {
    switch (mode) {
        case TextAlignmentMode::Left:
            return fnd::TextAlignment::Left;
        case TextAlignmentMode::Right:
            return fnd::TextAlignment::Right;
        case TextAlignmentMode::Center:
            return fnd::TextAlignment::Center;
        case TextAlignmentMode::Justified:
            return fnd::TextAlignment::Justified;
        case TextAlignmentMode::Natural:
            break;
    }
    return fnd::TextAlignment::Natural;
}

// Truncation wins over wrapping: End gives TruncatingTail whether or not the layer wraps. Only
// with None does the wrapped flag choose between word wrapping and clipping.
fnd::LineBreakMode lineBreakOfLayer(bool wrapped, TruncationMode truncation) {
    switch (truncation) {
        case TruncationMode::Start:
            return fnd::LineBreakMode::TruncatingHead;
        case TruncationMode::End:
            return fnd::LineBreakMode::TruncatingTail;
        case TruncationMode::Middle:
            return fnd::LineBreakMode::TruncatingMiddle;
        case TruncationMode::None:
            break;
    }
    return wrapped ? fnd::LineBreakMode::WordWrapping : fnd::LineBreakMode::Clipping;
}

}  // namespace

TextLayer::TextLayer() : font_(fnd::Font::systemFontOfSize(36)) {}

void TextLayer::setString(std::optional<std::string> text) {
    assertMainThread();
    string_ = std::move(text);
    attributed_.reset();
    setNeedsDisplay();
}

void TextLayer::setAttributedString(std::optional<fnd::AttributedString> text) {
    assertMainThread();
    attributed_ = std::move(text);
    // textToDraw looks at string_ first, so a plain string left here would hide the attributed
    // one.
    string_.reset();
    setNeedsDisplay();
}

void TextLayer::setFont(const fnd::Font& font) {
    assertMainThread();
    font_ = font;
    setNeedsDisplay();
}

void TextLayer::setFontSize(double size) {
    assertMainThread();
    fontSize_ = size;
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(std::optional<cg::Color> color) {
    assertMainThread();
    foregroundColor_ = std::move(color);
    setNeedsDisplay();
}

void TextLayer::setAlignmentMode(TextAlignmentMode mode) {
    assertMainThread();
    alignmentMode_ = mode;
    setNeedsDisplay();
}

void TextLayer::setWrapped(bool wrapped) {
    assertMainThread();
    wrapped_ = wrapped;
    setNeedsDisplay();
}

void TextLayer::setTruncationMode(TruncationMode mode) {
    assertMainThread();
    truncationMode_ = mode;
    setNeedsDisplay();
}

fnd::AttributedString TextLayer::textToDraw() const {
    fnd::TextAttributes base;
    // Only the face of font_ survives: a bold 9 point font with fontSize_ 14 is drawn as bold 14.
    base.font = font_.fontWithSize(fontSize_);
    // With no colour set, the attribute stays absent rather than falling back to white.
    if (foregroundColor_) {
        base.foregroundColor = foregroundColor_->rgba();
    }
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = textAlignmentOfMode(alignmentMode_);
    // Only Natural follows the reading direction; an explicit Left stays left in a right-to-left
    // environment.
    if (Environment::current().isRightToLeft() && alignmentMode_ == TextAlignmentMode::Natural) {
        paragraph.alignment = fnd::TextAlignment::Right;
    }
    paragraph.lineBreakMode = lineBreakOfLayer(wrapped_, truncationMode_);
    base.paragraphStyle = paragraph;
    // An empty plain string also returns here, with length 0, and drawInContext then draws
    // nothing.
    if (string_) {
        return fnd::AttributedString(*string_, base);
    }
    if (!attributed_) {
        return fnd::AttributedString();
    }
    // The string's own attributes over the layer's.
    return TextStyling::underlay(*attributed_, base);
}

void TextLayer::drawInContext(cg::Context& context) {
    const auto text = textToDraw();
    if (text.length() == 0) {
        return;
    }
    const fnd::Rect& area = bounds();
    // Unwrapped text keeps to one line, cut at the bounds.
    context.drawText(text, area, wrapped_ ? 0 : 1);
}

}  // namespace ui
