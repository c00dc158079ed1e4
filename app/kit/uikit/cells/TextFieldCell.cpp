/*
 * Runs a table row around one text field: it acts as the field's delegate, turns edits into
 * handler calls and decides what sits in the field's right slot. An edit passes from the
 * should-change step, which works out the coming text and reports it, to the end of the edit,
 * which reports the final text and gives the slot back to the custom button. Colours come in two
 * layers: applyFieldTheme writes the theme's, then layoutSubviews writes the cell's own tint over
 * them, so a colour change has to be followed by a layout pass. awakeFromNib makes the in-field
 * clear button that the later steps show and tint.
 */
#include "app/kit/uikit/cells/TextFieldCell.h"

#include "app/core/foundation/text/LowercasedTextInputUtility.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Appearance.h"

namespace orv {

namespace {

// The text field as the lower-case input step edits it.
class TextFieldCellEditableText : public OVEditableText {
public:
    explicit TextFieldCellEditableText(ui::TextField& field) : field_(field) {}

    std::optional<std::string> text() const override { return field_.text(); }
    void setText(const std::string& text) override { field_.setText(text); }
    void sendEditingChanged() override {
        field_.sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
    }
    // Turns a start and end into a start and length: 2 and 5 become the range {2, 3}. Setting the
    // text from code does not announce an edit by itself, so the event is sent afterwards by hand.
    void replaceRange(uint64_t start, uint64_t end, const std::string& replacement) override {
        field_.setText(fnd::UnicodeString::replacing(field_.text(), fnd::Range{start, end - start},
                                                     replacement));
        sendEditingChanged();
    }

private:
    // Held by reference, so the field must outlive this object; the cell builds one on the stack
    // for a single call.
    ui::TextField& field_;
};

// Falls back to black when the theme gives no tint, so callers have a colour to work with in every
// case.
cg::Color textFieldCellTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

void TextFieldCell::awakeFromNib() {
    NewSwipeTableViewCell::awakeFromNib();
    // Fields in these rows float their label in the title font; set as each
    // row loads, so that it holds again after the registry was reset.
    ui::Appearance::whenContainedInInstancesOfClass<ui::FloatingLabelTextField, TextFieldCell>()
        .set("floatingLabelFont", UIFontOrvane::titleCellFont(),
             [](ui::FloatingLabelTextField& field, const fnd::Font& font) {
                 field.setFloatingLabelFont(font);
             });

    setImageSize({0, 0});
    editable_ = true;
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);

    textClearButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    textClearButton_->setTintColor(textFieldCellTint().colorWithAlphaComponent(0.5));
    textClearButton_->setBackgroundColor(cg::Color::clear());
    textClearButton_->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin |
                                          ui::Autoresizing::FlexibleBottomMargin);
    textClearButton_->setImage(cg::Image::imageNamed("close-outline"), ui::ControlStates::Normal);
    textClearButton_->setFrame({0, 0, 22, 22});
    textClearButton_->setImageEdgeInsets(cg::EdgeInsets{0, 0, 0, -1});
    // The cell owns the button and the button owns this action, so a strong capture would keep the
    // cell alive in a cycle.
    std::weak_ptr<TextFieldCell> weakCell = self<TextFieldCell>();
    textClearButton_->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
        if (auto cell = weakCell.lock()) {
            cell->clearTextField();
        }
    });

    if (auto field = textField()) {
        // The field takes the theme as it loads, and again on every change.
        applyFieldTheme(*field);
        // The mode stays at Always because the cell shows and hides buttons by filling or emptying
        // the right view itself.
        field->setRightViewMode(ui::TextFieldViewMode::Always);
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            field->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
}

void TextFieldCell::setTextField(const std::shared_ptr<ui::FloatingLabelTextField>& field) {
    textField_ = field;
    if (field) {
        field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self<TextFieldCell>()));
    }
}

// MARK: flags

void TextFieldCell::setSecure(bool secure) {
    secure_ = secure;
    if (auto field = textField()) {
        field->setSecureTextEntry(secure);
    }
}

// The custom button goes in only while the field is idle, so turning the flag on during an edit
// waits for the edit to end. setCustomButton merely stores the button; set it before this flag to
// see it at once.
void TextFieldCell::setIsAppearCustomButton(bool appear) {
    isAppearCustomButton_ = appear;
    auto field = textField();
    hideCustomButton((field && field->isEditing()) || !appear);
}

// The text and label colours follow in the next layout pass. The placeholder carries its colour
// inside its attributed string and is recoloured by the next setPlaceholder or applyTheme.
void TextFieldCell::setCellTintColor(std::optional<cg::Color> color) {
    cellTintColor_ = std::move(color);
    setNeedsLayout();
}

void TextFieldCell::setCaptionColor(std::optional<cg::Color> color) {
    captionColor_ = std::move(color);
    if (auto field = textField()) applyFieldTheme(*field);
    // applyFieldTheme has just put the theme's tint on the text, so a layout pass is needed to lay
    // the cell's own tint over it again.
    setNeedsLayout();
}

std::string TextFieldCell::placeholder() const {
    auto field = textField();
    return field ? field->placeholder() : std::string();
}

void TextFieldCell::setPlaceholder(const std::string& placeholder) {
    auto field = textField();
    if (!field) {
        return;
    }
    fnd::TextAttributes attributes;
    // The cell's own tint wins over the theme; with neither colour the placeholder is drawn clear.
    cg::Color colour = cellTintColor_
                           ? UIColorOrvane::placeholderColorForColor(*cellTintColor_)
                           : UIColorOrvane::placeholderColor().value_or(cg::Color::clear());
    attributes.foregroundColor = colour.rgba();
    field->setAttributedPlaceholder(fnd::AttributedString(placeholder, attributes));
}

// MARK: the right slot

void TextFieldCell::showClearButtonIn(ui::TextField& field) {
    namePartsAfter(field, {{textClearButton_.get(), ".clear"}});
    field.setRightView(textClearButton_);
}

void TextFieldCell::showRightView() {
    auto field = textField();
    // Fills an empty slot and leaves an occupied one alone, so repeated keystrokes do not set the
    // button again.
    if (field && !field->rightView()) {
        showClearButtonIn(*field);
    }
}

void TextFieldCell::hideRightView() {
    if (auto field = textField()) {
        field->setRightView(nullptr);
    }
}

void TextFieldCell::hideCustomButton(bool hide) {
    auto field = textField();
    if (!field) {
        return;
    }
    if (hide) {
        // Empties the slot only if the custom button is in it, so a clear button shown during an
        // edit survives this call.
        if (customButton_ && field->rightView() == customButton_) {
            field->setRightView(nullptr);
        }
    } else if (customButton_) {
        field->setRightView(customButton_);
    }
}

void TextFieldCell::clearTextField() {
    auto field = textField();
    if (!field) {
        return;
    }
    field->setText("");
    hideRightView();
    // Text set from code does not pass through the should-change step, so the empty text is
    // reported here.
    reportText("");
}

void TextFieldCell::setShowClearButton(bool show) {
    if (show) {
        // Asks for the button before the layout below, so that it exists and has its place when
        // its frame is read.
        clearButton();
    }
    setNeedsLayout();
    layoutIfNeeded();
    if (auto constraint = textFieldRightConstraint()) {
        const auto& button = clearButtonIfMade();
        fnd::Rect frame = button ? button->frame() : fnd::Rect{};
        double constant = 15;
        if (show) {
            // The constant is the distance from the row's trailing edge to the button's inner
            // side. For a 44 point button in a content width of 320, left to right gives 320 - 273
            // = 47 and right to left gives 3 + 44 = 47. Without the button it is 15.
            constant = UIViewLayer::isRightToLeftLayoutDirection(*this)
                           ? frame.origin.x + frame.size.width
                           : contentView()->bounds().size.width - frame.origin.x;
        }
        constraint->setConstant(constant);
    }
    NewSwipeTableViewCell::setShowClearButton(show);
}

// MARK: editing

void TextFieldCell::reportText(const std::string& text) const {
    if (returnStringHandler_) {
        returnStringHandler_(text);
    }
}

bool TextFieldCell::textFieldShouldBeginEditing(ui::TextField& /*field*/) {
    return editable_;
}

void TextFieldCell::textFieldDidBeginEditing(ui::TextField& field) {
    // Text that has no capitals is left untouched. "Mail" becomes "mail" here without a report;
    // the screen hears of it with the next keystroke or at the end of the edit.
    if (lowercasedTextInput_ &&
        fnd::CharacterSet::uppercaseLetterCharacterSet().containsAnyIn(field.text())) {
        field.setText(fnd::UnicodeString::lowercase(field.text()));
    }
    // Frees the slot before the clear button may take it; an empty field starts its edit with
    // nothing in the slot.
    if (isAppearCustomButton_) {
        hideCustomButton(true);
    }
    if (!field.text().empty()) {
        showClearButtonIn(field);
    }
    if (beginEditingHandler_) {
        beginEditingHandler_();
    }
}

bool TextFieldCell::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                           const fnd::Range& range,
                                                           const std::string& replacement) {
    // The platform asks before it changes the field, so the coming text is built here. With
    // "mail@" in the field and "X" typed at the end, this gives "mail@X", reported as "mail@x" in
    // lower-case mode.
    std::string text = fnd::UnicodeString::replacing(field.text(), range, replacement);
    bool apply = true;
    if (lowercasedTextInput_) {
        text = fnd::UnicodeString::lowercase(text);
        TextFieldCellEditableText editable(field);
        // The utility can edit the field through the adapter, and its answer is passed on: false
        // tells the platform not to insert the replacement itself.
        apply = LowercasedTextInputUtility::textField(editable, range, replacement);
    }
    if (text.empty()) {
        hideRightView();
    } else {
        showRightView();
    }
    reportText(text);
    return apply;
}

// Returning false refuses the platform's own clearing, as the field is already empty. The screen
// gets the empty text from textFieldDidEndEditing once the field resigns.
bool TextFieldCell::textFieldShouldClear(ui::TextField& field) {
    field.setText("");
    field.resignFirstResponder();
    return false;
}

bool TextFieldCell::textFieldShouldReturn(ui::TextField& field) {
    // Resigning runs textFieldDidEndEditing within the call, which sets this flag. It must be
    // false beforehand, or an earlier edit's report would be taken for this one. When the edit
    // does end, the text is reported before the done or return handler runs.
    reportedOnEnd_ = false;
    field.resignFirstResponder();
    if (field.returnKeyType() == kReturnKeyDone && doneEditingHandler_) {
        doneEditingHandler_();
    } else if (field.returnKeyType() == kReturnKeyDefault && returnEditingHandler_) {
        returnEditingHandler_();
    } else if (!reportedOnEnd_) {
        // Ending the edit reports the text already; report it here only
        // when the field kept editing.
        reportText(field.text());
    }
    reportedOnEnd_ = false;
    return true;
}

// Blocks every request to end the edit that asks the delegate, including the resign in
// textFieldShouldReturn.
bool TextFieldCell::textFieldShouldEndEditing(ui::TextField& /*field*/) {
    return !blockResign_;
}

void TextFieldCell::textFieldDidEndEditing(ui::TextField& field) {
    if (cellTintColor_) {
        field.setTextColor(*cellTintColor_);
    }
    reportText(field.text());
    reportedOnEnd_ = true;
    // The slot is emptied before the custom button goes in, and the end handler runs last, when
    // text and slot are both settled.
    hideRightView();
    if (isAppearCustomButton_) {
        hideCustomButton(false);
    }
    if (endEditingHandler_) {
        endEditingHandler_();
    }
}

// MARK: layout and theme

void TextFieldCell::layoutSubviews() {
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
    NewSwipeTableViewCell::layoutSubviews();
    auto field = textField();
    namePartsAfter(*this, {{field.get(), ".field"}});
    if (field) {
        namePartsAfter(*field, {{textClearButton_.get(), ".clear"}});
    }
    if (cellTintColor_ && field) {
        textClearButton_->setTintColor(*cellTintColor_);
        field->setTextColor(*cellTintColor_);
        // With a cell tint but no caption colour, the resting label takes the placeholder shade of
        // that tint, not of the theme's.
        field->setFloatingLabelTextColor(captionColor_.value_or(UIColorOrvane::placeholderColorForColor(*cellTintColor_)));
        field->setFloatingLabelActiveTextColor(*cellTintColor_);
    }
    if (const auto& button = clearButtonIfMade()) {
        fnd::Size content = contentView()->bounds().size;
        fnd::Size size = button->frame().size;
        // Keeps the base cell's button 3 points from the trailing side, at the bottom. At a
        // content width of 320 a 44 point button starts at 320 - 44 - 3 = 273, or at 3 when the
        // layout runs right to left.
        double x =
            UIViewLayer::isRightToLeftLayoutDirection(*this) ? 3 : content.width - size.width - 3;
        button->setFrame({x, content.height - size.height, size.width, size.height});
    }
}

// Writes the theme's colours even when the cell has its own tint; the next layout pass restores
// that tint.
void TextFieldCell::applyFieldTheme(ui::FloatingLabelTextField& field) const {
    cg::Color tint = textFieldCellTint();
    field.setTintColor(tint);
    field.setTextColor(tint);
    field.setFloatingLabelTextColor(captionColor_.value_or(UIColorOrvane::placeholderColor().value_or(cg::Color::clear())));
    field.setKeyboardAppearance(ThemeSource::shared().keyboardAppearance());
}

void TextFieldCell::applyTheme() {
    NewSwipeTableViewCell::applyTheme();
    auto field = textField();
    if (field) {
        applyFieldTheme(*field);
    }
    if (textClearButton_) {
        textClearButton_->setTintColor(textFieldCellTint().colorWithAlphaComponent(0.5));
    }
    if (field && !field->placeholder().empty()) {
        // Setting the same placeholder again rebuilds its attributed string with the new theme's
        // colour.
        setPlaceholder(field->placeholder());
    }
    // Lets layoutSubviews put the cell's own tint back over the theme colours just written.
    setNeedsLayout();
}

}  // namespace orv
