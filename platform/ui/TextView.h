#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextContent.h"

namespace ui {

// Posted with the text view as object.
inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// A scrollable, editable text of many lines. Key input changes the text and
// posts the text-did-change notification; setting the text from code does not.
class TextView : public ScrollView {
public:
    using ScrollView::ScrollView;

    const std::string& text() const { return content_.text; }
    virtual void setText(std::string text);
    const std::optional<fnd::AttributedString>& attributedText() const {
        return content_.attributed;
    }
    virtual void setAttributedText(std::optional<fnd::AttributedString> text);
    const fnd::Font& font() const { return font_; }
    virtual void setFont(const fnd::Font& font);
    const cg::Color& textColor() const { return textColor_; }
    void setTextColor(const cg::Color& color);
    fnd::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(fnd::TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    // (8, 0, 8, 0) by default; the text also keeps 5 points from each side.
    const cg::EdgeInsets& textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const cg::EdgeInsets& insets);
    int64_t keyboardType() const { return keyboardType_; }
    void setKeyboardType(int64_t type) { keyboardType_ = type; }
    int64_t returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(int64_t type) { returnKeyType_ = type; }

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return editable_; }

    // Key input, as typed.
    virtual void insertText(const std::string& text);
    virtual void deleteBackward();

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void textDidChangeByInput();

private:
    fnd::AttributedString shownText() const;

    TextContent content_;
    fnd::Font font_ = fnd::Font::systemFontOfSize(12);
    cg::Color textColor_ = cg::Color::black();
    fnd::TextAlignment textAlignment_ = fnd::TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    cg::EdgeInsets textContainerInset_{8, 0, 8, 0};
    int64_t keyboardType_ = 0;
    int64_t returnKeyType_ = 0;
    bool editing_ = false;
};

}  // namespace ui
