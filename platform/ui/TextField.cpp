/*
 * Runs a one-line text control: it keeps the text, places side views, draws, and turns keys and
 * touches into edits. A typed edit asks the delegate, changes the content, marks layout and
 * display, then sends the change event and the notification. Text set by the program asks no
 * delegate and sends no event. Measuring and drawing share one styled text, so placeholder,
 * bullets and attributes count in both. The editing flag follows the first responder and decides,
 * with each mode, whether side views and clear button show.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/TextStyling.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

// The padding a border style keeps around the text.
double textPadding(TextBorderStyle style) {
    // The value applies to each side, so the intrinsic size adds it twice, in width and in height.
    switch (style) {
        case TextBorderStyle::RoundedRect:
            return 7;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            return 2;
        case TextBorderStyle::None:
            break;
    }
    return 0;
}

// The platform's placeholder grey.
const cg::Color kPlaceholderColor(0, 0, 0.0980392, 0.22);

// Side of the square used both to draw the button and to test touches against it.
constexpr double kClearButtonSize = 19;

}  // namespace

void TextField::setText(std::string text) {
    assertMainThread();
    // Attributed text passes on even when its string equals the new one, because setting plain
    // text must still drop the attributes.
    if (!content_.attributed() && text == content_.text()) {
        return;  // the same text: nothing to show anew
    }
    content_.setText(std::move(text));
    showTextAnew();
}

void TextField::replaceTextBytes(size_t from, size_t count, std::string_view replacement) {
    assertMainThread();
    // Sizes are compared first, so bytes are read only when the edit could change nothing.
    // Attributed text goes on, since the edit drops its attributes.
    if (!content_.attributed() && count == replacement.size() &&
        std::string_view(content_.text()).substr(from, count) == replacement) {
        return;  // the same text: nothing to show anew
    }
    content_.replaceBytes(from, count, replacement);
    showTextAnew();
}

// Of three different texts set before one layout pass, the first takes the full route below and
// the other two only mark drawing.
void TextField::showTextAnew() {
    // After a new text the field and its superview wait for the window's next layout pass,
    // which is on its way. Until that pass lays the field out, another text needs only drawing:
    // the marks up the tree and the pass are there. Unless the superview was laid out meanwhile
    // (a pass under way, or the field moved), whose new layout asks for the whole again.
    if (textAwaitsLayout_ && needsLayout()) {
        const auto parent = superview();
        if (!parent || (parent->needsLayout() && parent->subtreeNeedsLayout())) {
            setNeedsDisplay();
            return;
        }
    }
    invalidateIntrinsicContentSizeAndDisplay();
    // Set only after the full marking, which later calls rely on; a layout pass or a move in the
    // tree clears it.
    textAwaitsLayout_ = true;
}

void TextField::didMoveToSuperview() {
    Control::didMoveToSuperview();
    // The earlier marks were made up the old tree, so the next text must mark the new one in full.
    textAwaitsLayout_ = false;
}

void TextField::didMoveToWindow() {
    Control::didMoveToWindow();
    textAwaitsLayout_ = false;
}

void TextField::setAttributedText(std::optional<fnd::AttributedString> text) {
    assertMainThread();
    // There is no comparison with the old value here. An empty optional leaves empty text, and the
    // placeholder shows.
    content_.setAttributedText(std::move(text));
    showTextAnew();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    // shownText prefers the attributed placeholder, so a stale one would hide the new plain text.
    attributedPlaceholder_.reset();
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<fnd::AttributedString> placeholder) {
    // The string is copied before the move below takes the value; the plain copy is also what the
    // dump prints.
    placeholder_ = placeholder ? placeholder->string() : std::string();
    attributedPlaceholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const fnd::Font& font) {
    font_ = font;
    // The font sets both the width of the shown text and the least line height, so the size must
    // be asked for again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(const cg::Color& color) {
    // Colour leaves every measure as it was, so drawing is enough.
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(fnd::TextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    // Each style has its own padding, which enters the intrinsic size as well as the text's place.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setBackground(std::shared_ptr<const cg::Image> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view leaves the tree before the new one joins, so a replaced view does not linger.
    // Null just removes it.
    if (leftView_) {
        leftView_->removeFromSuperview();
    }
    leftView_ = std::move(view);
    if (leftView_) {
        addSubview(leftView_);
    }
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    // The mode takes effect in layoutSubviews, which hides or shows the view.
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_) {
        rightView_->removeFromSuperview();
    }
    rightView_ = std::move(view);
    if (rightView_) {
        addSubview(rightView_);
    }
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    // Only what shownText returns changes; the content keeps the real characters.
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    // The clear button is drawn by the field and is no subview, so it needs display, not layout.
    clearButtonMode_ = mode;
    setNeedsDisplay();
}

bool TextField::isClearButtonVisible() const {
    // Empty text hides the button in every mode, Always included.
    return !content_.text().empty() && showsView(clearButtonMode_);
}

bool TextField::becomeFirstResponder() {
    // The delegate is asked only if editing could really begin; in other cases the base class
    // alone answers.
    if (!isFirstResponder() && canBecomeFirstResponder() && window()) {
        if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) {
            return false;
        }
    }
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
    // A refusal keeps the focus here. A field that is not first responder asks nobody.
    if (isFirstResponder()) {
        if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) {
            return false;
        }
    }
    return Control::resignFirstResponder();
}

void TextField::insertText(const std::string& text) {
    assertMainThread();
    if (text.empty()) {
        return;
    }
    // Just a lone newline counts as the return key; it goes to the delegate and the events, not
    // into the text.
    if (text == "\n") {
        pressReturn();
        return;
    }
    replaceByInput(content_.insertionRange(), text);
}

void TextField::deleteBackward() {
    assertMainThread();
    // Empty text has no last character, so the delegate is not asked and no event goes out.
    if (auto last = content_.lastCharacterRange()) {
        replaceByInput(*last, "");
    }
}

std::optional<std::string> TextField::copyableText() const {
    // A password never leaves its field.
    if (secure_) {
        return std::nullopt;
    }
    return content_.text();
}

bool TextField::clearByInput() {
    assertMainThread();
    const fnd::Range end = content_.insertionRange();
    // For "hello" the delegate is asked about {0, 5}, as for a typed edit, not through
    // textFieldShouldClear. The result is true only if there was text and the delegate agreed.
    return end.location > 0 && replaceByInput(fnd::Range{0, end.location}, "");
}

bool TextField::replaceByInput(const fnd::Range& range, const std::string& replacement) {
    // Holds the field until the return, since the delegate or a listener may drop the last other
    // reference to it.
    const auto keep = self<TextField>();
    if (auto d = delegate();
        d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement)) {
        return false;
    }
    content_.replace(range, replacement);
    textDidChangeByInput();
    return true;
}

void TextField::pressReturn() {
    const auto keep = self<TextField>();
    auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) {
        return;
    }
    // Read before sending, since a handler may change the registered events. The field gives up
    // focus only when EditingDidEndOnExit was registered.
    const bool exits = (allControlEvents() & ControlEvent::EditingDidEndOnExit) != 0;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit |
                                ControlEvent::PrimaryActionTriggered);
    if (exits) {
        resignFirstResponder();
    }
}

void TextField::clearText() {
    const auto keep = self<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) {
        return;
    }
    // Tested after the delegate call, which may itself have emptied the text; then there is no
    // change to report.
    if (content_.text().empty()) {
        return;
    }
    content_.setText("");
    textDidChangeByInput();
}

// Callers change the content first, so handlers of the event and the notification read the new
// text.
void TextField::textDidChangeByInput() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    setNeedsLayout();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification,
                                                  self<TextField>());
}

void TextField::didBecomeFirstResponder() {
    const auto keep = self<TextField>();
    // Set before the delegate and listeners are called, so side views and clear button already
    // follow the editing state when they ask for rectangles.
    editing_ = true;
    // Emptied before the start is announced, so the delegate and listeners find the field already
    // empty.
    if (clearsOnBeginEditing_ && !content_.text().empty()) {
        content_.setText("");
    }
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textFieldDidBeginEditing(*this);
    }
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification,
                                                  self<TextField>());
}

void TextField::didResignFirstResponder() {
    const auto keep = self<TextField>();
    // Cleared before the callbacks, so whatever they ask of the field reflects the finished
    // editing.
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textFieldDidEndEditing(*this);
    }
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification,
                                                  self<TextField>());
}

void TextField::touchesEnded(const TouchSet& touches) {
    // Decided before the base class handles the touches, so an enabled state changed there does
    // not alter this touch.
    const bool handles = isEnabled() && !touches.empty();
    Control::touchesEnded(touches);
    if (!handles) {
        return;
    }
    const fnd::Point point = touches.front()->locationInView(this);
    if (!cg::contains(bounds(), point)) {
        return;
    }
    // Tested before focus is taken, so a tap on the button clears the text without starting to
    // edit.
    if (isClearButtonVisible() && cg::contains(clearButtonRectForBounds(bounds()), point)) {
        clearText();
        return;
    }
    if (!isFirstResponder()) {
        becomeFirstResponder();
    }
}

bool TextField::showsView(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Always:
            return true;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        case TextFieldViewMode::Never:
            break;
    }
    return false;
}

fnd::Rect TextField::leftViewRectForBounds(const fnd::Rect& bounds) const {
    if (!leftView_) {
        return {};
    }
    const fnd::Size size = leftView_->frame().size;
    // The view keeps its own size and is centred in height: 20 high in bounds of 30 starts 5 below
    // the top.
    return fnd::Rect(cg::minX(bounds), cg::minY(bounds) + (bounds.height() - size.height) / 2,
                     size.width, size.height);
}

fnd::Rect TextField::rightViewRectForBounds(const fnd::Rect& bounds) const {
    if (!rightView_) {
        return {};
    }
    const fnd::Size size = rightView_->frame().size;
    return fnd::Rect(cg::maxX(bounds) - size.width,
                     cg::minY(bounds) + (bounds.height() - size.height) / 2, size.width,
                     size.height);
}

fnd::Rect TextField::clearButtonRectForBounds(const fnd::Rect& bounds) const {
    // The margin is at least 5, even without a border. In bounds 200 wide from 0, a rounded border
    // and no right view give 193, so the button starts at 174.
    double right = cg::maxX(bounds) - std::max(5.0, textPadding(borderStyle_));
    if (rightView_ && showsView(rightViewMode_)) {
        right = std::min(right, cg::minX(rightViewRectForBounds(bounds)));
    }
    return fnd::Rect(right - kClearButtonSize,
                     cg::minY(bounds) + (bounds.height() - kClearButtonSize) / 2, kClearButtonSize,
                     kClearButtonSize);
}

fnd::Rect TextField::textRectForBounds(const fnd::Rect& bounds) const {
    const double padding = textPadding(borderStyle_);
    double left = cg::minX(bounds) + padding;
    double right = cg::maxX(bounds) - padding;
    if (leftView_ && showsView(leftViewMode_)) {
        // The larger inset wins and they are not added: padding 7 with a left view 30 wide starts
        // the text at 30.
        left = std::max(left, cg::maxX(leftViewRectForBounds(bounds)));
    }
    if (rightView_ && showsView(rightViewMode_)) {
        right = std::min(right, cg::minX(rightViewRectForBounds(bounds)));
    }
    if (isClearButtonVisible()) {
        // Leaves a gap of 4 before the button: one that starts at 174 ends the text at 170.
        right = std::min(right, cg::minX(clearButtonRectForBounds(bounds)) - 4);
    }
    // Side views wider than the field would make the width negative, so it stops at 0.
    return fnd::Rect(left, cg::minY(bounds), std::max(0.0, right - left), bounds.height());
}

fnd::Size TextField::intrinsicContentSize() const {
    // Measures what is shown: the placeholder when empty, bullets when secure.
    const fnd::Size text = TextStyling::measure(shownText(), 0, 1);
    const double padding = textPadding(borderStyle_);
    double width = text.width + 2 * padding;
    if (leftView_ && showsView(leftViewMode_)) {
        width += leftView_->frame().width();
    }
    if (rightView_ && showsView(rightViewMode_)) {
        width += rightView_->frame().width();
    }
    // A sample letter gives the least height, so a field with neither text nor placeholder keeps
    // one line. A line of 20 with padding 7 gives 34.
    const double lineHeight =
        TextStyling::measure(
            fnd::AttributedString("X", TextStyling::attributes(font_, textColor_, textAlignment_,
                                                               fnd::LineBreakMode::Clipping)),
            0, 1)
            .height;
    return {width, std::max(text.height, lineHeight) + 2 * padding};
}

void TextField::layoutSubviews() {
    // Cleared before the base class runs, so a text set during this pass marks the tree in full
    // again.
    textAwaitsLayout_ = false;
    Control::layoutSubviews();
    const fnd::Rect b = bounds();
    if (leftView_) {
        // The frame is set even while hidden. Only the origin is worked out anew, so repeated
        // passes do not change the size.
        leftView_->setHidden(!showsView(leftViewMode_));
        leftView_->setFrame(leftViewRectForBounds(b));
    }
    if (rightView_) {
        rightView_->setHidden(!showsView(rightViewMode_));
        rightView_->setFrame(rightViewRectForBounds(b));
    }
}

fnd::AttributedString TextField::shownText() const {
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    const auto alignment = TextStyling::resolvedAlignment(textAlignment_, rtl);
    // Tested before the secure flag, so a secure field shows its placeholder in readable letters.
    if (content_.text().empty()) {
        auto base = TextStyling::attributes(font_, kPlaceholderColor, alignment,
                                            fnd::LineBreakMode::TruncatingTail);
        if (attributedPlaceholder_) {
            return TextStyling::underlay(*attributedPlaceholder_, base);
        }
        return fnd::AttributedString(placeholder_, base);
    }
    auto base =
        TextStyling::attributes(font_, textColor_, alignment, fnd::LineBreakMode::TruncatingTail);
    // Comes before the attributed case, so attributed text in a secure field also turns into
    // bullets, with the field's own style.
    if (secure_) {
        return fnd::AttributedString(TextContent::bullets(content_.text()), base);
    }
    if (content_.attributed()) {
        return TextStyling::underlay(*content_.attributed(), base);
    }
    return fnd::AttributedString(content_.text(), base);
}

void TextField::draw(cg::Context& context, const fnd::Rect& rect) {
    // A background image takes the place of the border and its fill; the two are never drawn
    // together.
    if (background_) {
        context.drawImageInRect(*background_, rect);
    } else if (borderStyle_ == TextBorderStyle::RoundedRect) {
        // Half the line width of inset keeps the stroke inside: a path from 0.5 to 99.5 covers 0
        // to 100.
        cg::Path shape = cg::Path::roundedRect(cg::insetBy(rect, 0.5, 0.5), 5);
        shape.setLineWidth(1);
        context.setFillColor(cg::Color::white());
        context.fill(shape);
        context.setStrokeColor(cg::Color::white(0.8));
        context.stroke(shape);
    } else if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel) {
        cg::Path shape = cg::Path::rect(cg::insetBy(rect, 0.5, 0.5));
        shape.setLineWidth(1);
        context.setStrokeColor(cg::Color::black());
        context.stroke(shape);
    }
    if (isClearButtonVisible()) {
        // A grey disc with a white cross.
        const fnd::Rect button = clearButtonRectForBounds(bounds());
        context.setFillColor(cg::Color::white(0.7));
        context.fill(cg::Path::oval(button));
        cg::Path cross;
        // The inset leaves a cross 7 wide in the disc of 19.
        const fnd::Rect inner = cg::insetBy(button, 6, 6);
        cross.moveTo({cg::minX(inner), cg::minY(inner)});
        cross.lineTo({cg::maxX(inner), cg::maxY(inner)});
        cross.moveTo({cg::maxX(inner), cg::minY(inner)});
        cross.lineTo({cg::minX(inner), cg::maxY(inner)});
        cross.setLineWidth(1.5);
        context.setStrokeColor(cg::Color::white());
        context.stroke(cross);
    }
    const fnd::AttributedString text = shownText();
    if (text.length() == 0) {
        return;
    }
    const fnd::Rect area = textRectForBounds(rect);
    // The height is capped to the area, so tall text starts at its top; shorter text is centred.
    const double height = std::min(TextStyling::measure(text, 0, 1).height, area.height());
    context.drawText(text,
                     fnd::Rect(area.origin.x, area.origin.y + (area.height() - height) / 2,
                               area.width(), height),
                     1);
}

void TextField::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    // A secure field puts bullets in the dump too, so only the number of characters shows.
    attributes.emplace_back(
        "text", "\"" + (secure_ ? TextContent::bullets(content_.text()) : content_.text()) + "\"");
    if (!placeholder_.empty()) {
        attributes.emplace_back("placeholder", "\"" + placeholder_ + "\"");
    }
    if (editing_) {
        attributes.emplace_back("editing", "YES");
    }
}

}  // namespace ui
