#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextContent.h"

namespace ui {

enum class TextBorderStyle : int64_t { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode : int64_t {
    Never = 0,
    WhileEditing = 1,
    UnlessEditing = 2,
    Always = 3
};

// Posted with the field as object.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

class TextField;

// What a text field asks and tells its delegate (every method optional).
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Asked before the field becomes first responder; false refuses.
    virtual bool textFieldShouldBeginEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*field*/) {}
    // Asked before the field resigns (unless forced); false keeps it editing.
    virtual bool textFieldShouldEndEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*field*/) {}
    // Typing would replace `range` (UTF-16 units) with `replacement`; false
    // keeps the text as it is.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& /*field*/,
                                                        const fnd::Range& /*range*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual void textFieldDidChangeSelection(TextField& /*field*/) {}
    // The clear button was tapped; false keeps the text.
    virtual bool textFieldShouldClear(TextField& /*field*/) { return true; }
    // The return key was pressed; the answer decides whether the field
    // sends EditingDidEndOnExit (and resigns when some action answers it).
    virtual bool textFieldShouldReturn(TextField& /*field*/) { return true; }
};

// A one-line editable text. It edits while it is the first responder (a tap
// makes it one); key input (insertText, deleteBackward) changes the text at
// its end, where the caret always stays, after asking the delegate, then
// sends EditingChanged and posts the text-did-change notification; setting
// the text from code does neither. Beginning and ending to edit tell the
// delegate, send EditingDidBegin / EditingDidEnd and post the notification,
// in that order. The return key ("\n") is not text: it asks
// textFieldShouldReturn.
class TextField : public Control, public KeyInput {
public:
    using Control::Control;

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& text() const { return content_.text(); }
    virtual void setText(std::string text);
    // setText of the text with `count` bytes from byte `from` replaced by `replacement` (both
    // ends on character boundaries), edited in the field's own text, which keeps its storage:
    // no new string for an edit of a few bytes. Nothing is laid out or drawn again when the
    // bytes were already those. A subclass that reacts to setText reacts here too.
    virtual void replaceTextBytes(size_t from, size_t count, std::string_view replacement);
    const std::optional<fnd::AttributedString>& attributedText() const {
        return content_.attributed();
    }
    virtual void setAttributedText(std::optional<fnd::AttributedString> text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const std::optional<fnd::AttributedString>& attributedPlaceholder() const {
        return attributedPlaceholder_;
    }
    void setAttributedPlaceholder(std::optional<fnd::AttributedString> placeholder);

    const fnd::Font& font() const { return font_; }
    void setFont(const fnd::Font& font);
    const cg::Color& textColor() const { return textColor_; }
    void setTextColor(const cg::Color& color);
    fnd::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(fnd::TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    // A picture drawn stretched behind the text (instead of the border style's).
    const std::shared_ptr<const cg::Image>& background() const { return background_; }
    void setBackground(std::shared_ptr<const cg::Image> image);

    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    // Whether the clear button shows now (its mode says so and there is text).
    bool isClearButtonVisible() const;
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    // The clear button's action: asks the delegate, then empties the text as
    // typing would (EditingChanged and the notification).
    void clearText();

    // Shown in the keyboard's place and above it while the field edits.
    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) {
        inputAccessoryView_ = std::move(view);
    }

    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    // Keyboard traits with the platform's numbers (read by the keyboard).
    int64_t keyboardType() const { return keyboardType_; }
    void setKeyboardType(int64_t type) { keyboardType_ = type; }
    int64_t returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(int64_t type) { returnKeyType_ = type; }
    int64_t autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(int64_t type) { autocapitalizationType_ = type; }
    int64_t autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(int64_t type) { autocorrectionType_ = type; }

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Key input, as typed (see the class comment).
    bool hasText() const override { return !content_.text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    std::optional<std::string> copyableText() const override;
    bool clearByInput() override;

    // Where the parts go within `bounds`.
    virtual fnd::Rect textRectForBounds(const fnd::Rect& bounds) const;
    virtual fnd::Rect leftViewRectForBounds(const fnd::Rect& bounds) const;
    virtual fnd::Rect rightViewRectForBounds(const fnd::Rect& bounds) const;
    virtual fnd::Rect clearButtonRectForBounds(const fnd::Rect& bounds) const;

    fnd::Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;
    void didMoveToWindow() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;
    void touchesEnded(const TouchSet& touches) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    // Announces a change of text made by typing.
    void textDidChangeByInput();
    // Asks the delegate, then replaces `range` of the text with `replacement`.
    bool replaceByInput(const fnd::Range& range, const std::string& replacement);
    void pressReturn();

private:
    // Asks for the layout and drawing a new text needs (once until the next layout pass).
    void showTextAnew();
    bool showsView(TextFieldViewMode mode) const;
    fnd::AttributedString shownText() const;

    std::weak_ptr<TextFieldDelegate> delegate_;
    TextContent content_;
    std::string placeholder_;
    std::optional<fnd::AttributedString> attributedPlaceholder_;
    fnd::Font font_ = fnd::Font::systemFontOfSize(17);
    cg::Color textColor_ = cg::Color::black();
    fnd::TextAlignment textAlignment_ = fnd::TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::shared_ptr<const cg::Image> background_;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    bool secure_ = false;
    int64_t keyboardType_ = 0;
    int64_t returnKeyType_ = 0;
    int64_t autocapitalizationType_ = 2;
    int64_t autocorrectionType_ = 0;
    bool editing_ = false;
    // Whether a new text asked for the field's and its superview's layout, which no pass did
    // since.
    bool textAwaitsLayout_ = false;
};

}  // namespace ui
