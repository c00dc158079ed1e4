#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TextStyling.h"

namespace ui {

namespace {
// The padding of each line inside the text container.
constexpr double kLineFragmentPadding = 5;
}  // namespace

void TextView::setText(std::string text) {
    assertMainThread();
    content_.setText(std::move(text));
    setNeedsDisplay();
}

void TextView::setAttributedText(std::optional<fnd::AttributedString> text) {
    assertMainThread();
    content_.setAttributedText(std::move(text));
    setNeedsDisplay();
}

void TextView::setFont(const fnd::Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextView::setTextColor(const cg::Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(fnd::TextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(const cg::EdgeInsets& insets) {
    textContainerInset_ = insets;
    setNeedsDisplay();
}

void TextView::insertText(const std::string& text) {
    assertMainThread();
    if (content_.insert(text)) {
        textDidChangeByInput();
    }
}

void TextView::deleteBackward() {
    assertMainThread();
    if (content_.deleteBackward()) {
        textDidChangeByInput();
    }
}

void TextView::textDidChangeByInput() {
    setNeedsDisplay();
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                  self<TextView>());
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification,
                                                  self<TextView>());
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification,
                                                  self<TextView>());
}

fnd::AttributedString TextView::shownText() const {
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    const auto base = TextStyling::attributes(font_, textColor_,
                                              TextStyling::resolvedAlignment(textAlignment_, rtl),
                                              fnd::LineBreakMode::WordWrapping);
    if (content_.attributed) {
        return TextStyling::underlay(*content_.attributed, base);
    }
    return fnd::AttributedString(content_.text, base);
}

fnd::Size TextView::sizeThatFits(const fnd::Size& size) const {
    const double padding = 2 * kLineFragmentPadding + textContainerInset_.horizontal();
    const fnd::Size text =
        TextStyling::measure(shownText(), std::max(0.0, size.width - padding), 0);
    return {size.width, text.height + textContainerInset_.vertical()};
}

void TextView::draw(cg::Context& context, const fnd::Rect& rect) {
    const fnd::AttributedString text = shownText();
    if (text.length() == 0) {
        return;
    }
    const fnd::Rect area = cg::insetBy(textContainerInset_.inset(rect), kLineFragmentPadding, 0);
    context.drawText(text, area, 0);
}

void TextView::describeForDump(DumpAttributes& attributes) const {
    ScrollView::describeForDump(attributes);
    attributes.emplace_back("text", "\"" + content_.text + "\"");
    if (editing_) {
        attributes.emplace_back("editing", "YES");
    }
}

}  // namespace ui
