#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/foundation/Range.h"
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

class TextView;

// How the user acted on a link or attachment of a text view.
enum class TextItemInteraction : int64_t {
    InvokeDefaultAction = 0,
    PresentActions = 1,
    Preview = 2
};

// What a text view asks and tells its delegate, which is also its scroll
// view's delegate (every method optional).
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(TextView& /*textView*/) {}
    virtual bool textViewShouldEndEditing(TextView& /*textView*/) { return true; }
    virtual void textViewDidEndEditing(TextView& /*textView*/) {}
    // Typing would replace `range` (UTF-16 units) with `replacement` ("\n"
    // for the return key); false keeps the text as it is.
    virtual bool textViewShouldChangeTextInRange(TextView& /*textView*/,
                                                 const fnd::Range& /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    // After every change made by typing.
    virtual void textViewDidChange(TextView& /*textView*/) {}
    virtual void textViewDidChangeSelection(TextView& /*textView*/) {}
    // The user acted on the link to `url` over `characterRange` (UTF-16
    // units); false keeps the text view from opening it.
    virtual bool textViewShouldInteractWithURL(TextView& /*textView*/, const std::string& /*url*/,
                                               const fnd::Range& /*characterRange*/,
                                               TextItemInteraction /*interaction*/) {
        return true;
    }
};

// A scrollable, editable text of many lines. It edits while it is the first
// responder (a tap makes it one when editable); key input changes the text
// at its end after asking the delegate, tells it textViewDidChange and posts
// the text-did-change notification; setting the text from code does neither.
// The return key types a new line.
class TextView : public ScrollView, public KeyInput {
public:
    using ScrollView::ScrollView;

    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
    // Sets the text view's delegate, which is also its scroll view delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    const std::string& text() const { return content_.text(); }
    virtual void setText(std::string text);
    const std::optional<fnd::AttributedString>& attributedText() const {
        return content_.attributed();
    }
    virtual void setAttributedText(std::optional<fnd::AttributedString> text);
    const fnd::Font& font() const { return font_; }
    virtual void setFont(const fnd::Font& font);
    const cg::Color& textColor() const { return textColor_; }
    void setTextColor(const cg::Color& color);
    fnd::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(fnd::TextAlignment alignment);
    // The attributes runs with a link are shown in; none: the tint colour.
    const std::optional<fnd::TextAttributes>& linkTextAttributes() const {
        return linkTextAttributes_;
    }
    void setLinkTextAttributes(std::optional<fnd::TextAttributes> attributes) {
        linkTextAttributes_ = std::move(attributes);
        setNeedsDisplay();
    }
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
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) {
        inputAccessoryView_ = std::move(view);
    }

    // Key input, as typed.
    bool hasText() const override { return !content_.text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    std::optional<std::string> copyableText() const override { return content_.text(); }
    bool clearByInput() override;
    // The user acts on the link at `characterIndex` (a tap on it): the
    // delegate is asked, and unless it refuses the application opens the
    // link. False when no link runs over that character.
    bool interactWithLinkAtIndex(
        uint64_t characterIndex,
        TextItemInteraction interaction = TextItemInteraction::InvokeDefaultAction);

    // An editable text view keeps its touches (a tap at the end edits).
    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    // A text view that does not scroll is as tall as its text at its width;
    // one that scrolls has no size of its own.
    fnd::Size intrinsicContentSize() const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool replaceByInput(const fnd::Range& range, const std::string& replacement);

private:
    fnd::AttributedString shownText() const;

    std::weak_ptr<TextViewDelegate> delegate_;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    TextContent content_;
    fnd::Font font_ = fnd::Font::systemFontOfSize(12);
    cg::Color textColor_ = cg::Color::black();
    std::optional<fnd::TextAttributes> linkTextAttributes_;
    fnd::TextAlignment textAlignment_ = fnd::TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    cg::EdgeInsets textContainerInset_{8, 0, 8, 0};
    int64_t keyboardType_ = 0;
    int64_t returnKeyType_ = 0;
    bool editing_ = false;
};

}  // namespace ui
