/*
 * Shows and edits text held in content_, styled by the view's font, colour and alignment. Typing,
 * deleting and clearing all go through replaceByInput, which asks the delegate, changes the
 * content and then reports it, while the setters write to the content directly. Gaining or losing
 * first responder status is put to the delegate beforehand and reported afterwards, with editing_
 * following it. Measuring and drawing both start from shownText and take off the same margins, so
 * they must be changed together.
 */
#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Application.h"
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

// The delegate is kept twice: here with its full type for the text calls, and in the scroll view
// for the scrolling ones. Both take a weak pointer, so textViewDelegate returns null once the
// delegate is gone.
void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(std::move(delegate));
}

bool TextView::becomeFirstResponder() {
    // The delegate is asked only when editing could really begin: not yet first responder,
    // editable and in a window. Otherwise the base class answers without a question being put.
    if (!isFirstResponder() && canBecomeFirstResponder() && window()) {
        if (auto d = textViewDelegate(); d && !d->textViewShouldBeginEditing(*this)) {
            return false;
        }
    }
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
    if (isFirstResponder()) {
        if (auto d = textViewDelegate(); d && !d->textViewShouldEndEditing(*this)) {
            return false;
        }
    }
    return ScrollView::resignFirstResponder();
}

void TextView::insertText(const std::string& text) {
    assertMainThread();
    // An empty insertion stops here, so the delegate is not asked and no change is reported.
    if (!text.empty()) {
        replaceByInput(content_.insertionRange(), text);
    }
}

void TextView::deleteBackward() {
    assertMainThread();
    if (auto last = content_.lastCharacterRange()) {
        replaceByInput(*last, "");
    }
}

bool TextView::clearByInput() {
    assertMainThread();
    const fnd::Range end = content_.insertionRange();
    // The insertion point serves as the length to remove: at location 3 the range is {0, 3}. At 0
    // there is nothing to clear, and false comes back without asking the delegate; a refusal gives
    // false too.
    return end.location > 0 && replaceByInput(fnd::Range{0, end.location}, "");
}

bool TextView::replaceByInput(const fnd::Range& range, const std::string& replacement) {
    // Holds the view through the callbacks below, since a delegate or observer may drop the last
    // other reference to it.
    const auto keep = self<TextView>();
    if (auto d = textViewDelegate();
        d && !d->textViewShouldChangeTextInRange(*this, range, replacement)) {
        return false;
    }
    content_.replace(range, replacement);
    setNeedsDisplay();
    // Fetched again because the delegate may have been replaced or released since it was asked.
    if (auto d = textViewDelegate()) {
        d->textViewDidChange(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                  self<TextView>());
    return true;
}

void TextView::didBecomeFirstResponder() {
    const auto keep = self<TextView>();
    // Set before the callbacks, so a delegate or observer that reads isEditing sees true.
    editing_ = true;
    if (auto d = textViewDelegate()) {
        d->textViewDidBeginEditing(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification,
                                                  self<TextView>());
}

void TextView::didResignFirstResponder() {
    const auto keep = self<TextView>();
    // Cleared first for the same reason: callbacks already see editing as over.
    editing_ = false;
    if (auto d = textViewDelegate()) {
        d->textViewDidEndEditing(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification,
                                                  self<TextView>());
}

void TextView::touchesBegan(const TouchSet& touches) {
    // An editable view swallows the touch, so the scroll view does not see it; a view that is not
    // editable passes it on.
    if (!editable_) {
        ScrollView::touchesBegan(touches);
    }
}

void TextView::touchesMoved(const TouchSet& touches) {
    if (!editable_) {
        ScrollView::touchesMoved(touches);
    }
}

void TextView::touchesCancelled(const TouchSet& touches) {
    if (!editable_) {
        ScrollView::touchesCancelled(touches);
    }
}

void TextView::touchesEnded(const TouchSet& touches) {
    if (!editable_ || touches.empty()) {
        ScrollView::touchesEnded(touches);
        return;
    }
    // A tap during editing changes nothing, and the delegate is not asked to begin again.
    if (!isFirstResponder()) {
        becomeFirstResponder();
    }
}

bool TextView::interactWithLinkAtIndex(uint64_t characterIndex, TextItemInteraction interaction) {
    assertMainThread();
    // Links live only in attributed text, so a plain string gives false. The index must be below
    // the length: 5 units accept 0 to 4.
    if (!content_.attributed() || characterIndex >= content_.attributed()->length()) {
        return false;
    }
    fnd::Range range;
    // Also fills range with the extent of the attributes found, which the delegate receives as the
    // link's range.
    const auto attributes = content_.attributed()->attributesAtIndex(characterIndex, &range);
    if (!attributes.link) {
        return false;
    }
    const std::string url = *attributes.link;
    if (auto d = textViewDelegate();
        d && !d->textViewShouldInteractWithURL(*this, url, range, interaction)) {
        // True even though nothing is opened: the result says that a link was there, not that it
        // was followed.
        return true;
    }
    Application::sharedApplication()->openURL(url, fnd::Value(), nullptr);
    return true;
}

fnd::AttributedString TextView::shownText() const {
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    // Natural alignment is resolved here from the view's own layout direction, so the base already
    // holds Left or Right before the text's own attributes go over it.
    const auto base = TextStyling::attributes(font_, textColor_,
                                              TextStyling::resolvedAlignment(textAlignment_, rtl),
                                              fnd::LineBreakMode::WordWrapping);
    if (content_.attributed()) {
        return TextStyling::underlay(*content_.attributed(), base);
    }
    return fnd::AttributedString(content_.text(), base);
}

fnd::Size TextView::sizeThatFits(const fnd::Size& size) const {
    // With the default insets the sides take 2 * 5 + 0 = 10, so a width of 200 measures the text
    // at 190. Text 40 high then gives {200, 56}, the 16 being the top and bottom insets. The width
    // comes back as given, and the height passed in is not read.
    const double padding = 2 * kLineFragmentPadding + textContainerInset_.horizontal();
    const fnd::Size text =
        TextStyling::measure(shownText(), std::max(0.0, size.width - padding), 0);
    return {size.width, text.height + textContainerInset_.vertical()};
}

fnd::Size TextView::intrinsicContentSize() const {
    if (isScrollEnabled()) {
        return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    }
    // Depends on the current width, so the answer holds only for the bounds the view has at the
    // time of the call.
    return {kNoIntrinsicMetric, sizeThatFits({bounds().width(), 0}).height};
}

void TextView::draw(cg::Context& context, const fnd::Rect& rect) {
    const fnd::AttributedString text = shownText();
    if (text.length() == 0) {
        return;
    }
    // Mirrors the margins of sizeThatFits: a rect of 200 by 56 leaves 190 by 40, starting 5 in and
    // 8 down. If the two differed, lines would wrap at another width than the one measured.
    const fnd::Rect area = cg::insetBy(textContainerInset_.inset(rect), kLineFragmentPadding, 0);
    context.drawText(text, area, 0);
}

void TextView::describeForDump(DumpAttributes& attributes) const {
    ScrollView::describeForDump(attributes);
    attributes.emplace_back("text", "\"" + content_.text() + "\"");
    // The entry is present only during editing, so its absence from a dump means the view is not
    // being edited.
    if (editing_) {
        attributes.emplace_back("editing", "YES");
    }
}

}  // namespace ui
