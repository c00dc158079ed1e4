#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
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

// A one-line editable text. It edits while it is the first responder; key
// input (insertText, deleteBackward) changes the text and posts the
// text-did-change notification, while setting the text from code does not.
class TextField : public Control {
public:
    using Control::Control;

    const std::string& text() const { return content_.text; }
    virtual void setText(std::string text);
    const std::optional<fnd::AttributedString>& attributedText() const {
        return content_.attributed;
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
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }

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

    // Key input, as typed: appends text / removes the last character, and
    // posts the text-did-change notification.
    virtual void insertText(const std::string& text);
    virtual void deleteBackward();

    // Where the parts go within `bounds`.
    virtual fnd::Rect textRectForBounds(const fnd::Rect& bounds) const;
    virtual fnd::Rect leftViewRectForBounds(const fnd::Rect& bounds) const;
    virtual fnd::Rect rightViewRectForBounds(const fnd::Rect& bounds) const;

    fnd::Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    // Announces a change of text made by typing.
    void textDidChangeByInput();

private:
    bool showsView(TextFieldViewMode mode) const;
    fnd::AttributedString shownText() const;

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
    bool secure_ = false;
    int64_t keyboardType_ = 0;
    int64_t returnKeyType_ = 0;
    int64_t autocapitalizationType_ = 2;
    int64_t autocorrectionType_ = 0;
    bool editing_ = false;
};

}  // namespace ui
