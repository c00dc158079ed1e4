#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "platform/ui/FloatingLabelTextField.h"

namespace orv {

// A form row of one line of free text in a floating-label field, with an
// in-field clear button, an optional screen-supplied button, secure and
// lower-case entry. The cell keeps no text: the screen learns every change
// through the handlers, each called only when set.
//
// The field's right slot holds either the clear button (while there is text
// and the field edits) or the custom button (while it does not edit, when
// isAppearCustomButton is set).
class TextFieldCell : public NewSwipeTableViewCell, public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "TextFieldCell";
    using StringHandler = std::function<void(const std::string& text)>;

    // The platform's return key kinds the cell tells apart.
    static constexpr int64_t kReturnKeyDefault = 0;
    static constexpr int64_t kReturnKeyDone = 9;

    using NewSwipeTableViewCell::NewSwipeTableViewCell;

    bool secure() const { return secure_; }
    void setSecure(bool secure);
    bool blockTextFieldResignFirtsResponder() const { return blockResign_; }
    void setBlockTextFieldResignFirtsResponder(bool block) { blockResign_ = block; }
    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isAppearCustomButton() const { return isAppearCustomButton_; }
    void setIsAppearCustomButton(bool appear);
    bool lowercasedTextInput() const { return lowercasedTextInput_; }
    void setLowercasedTextInput(bool lowercased) { lowercasedTextInput_ = lowercased; }
    // Overrides the theme's colour of the text, clear button, placeholder and
    // floating label.
    const std::optional<cg::Color>& cellTintColor() const { return cellTintColor_; }
    void setCellTintColor(std::optional<cg::Color> color);
    // Overrides the colour of the floating label while it rests (the caption over the text);
    // none: the placeholder colour of the cell's tint.
    const std::optional<cg::Color>& captionColor() const { return captionColor_; }
    void setCaptionColor(std::optional<cg::Color> color);

    void setReturnStringHandler(StringHandler handler) {
        returnStringHandler_ = std::move(handler);
    }
    void setBeginEditingHandler(Handler handler) { beginEditingHandler_ = std::move(handler); }
    void setDoneEditingHandler(Handler handler) { doneEditingHandler_ = std::move(handler); }
    void setReturnEditingHandler(Handler handler) { returnEditingHandler_ = std::move(handler); }
    void setEndEditingHandler(Handler handler) { endEditingHandler_ = std::move(handler); }
    const Handler& beginEditingHandler() const { return beginEditingHandler_; }
    const Handler& endEditingHandler() const { return endEditingHandler_; }

    const std::shared_ptr<ui::Button>& customButton() const { return customButton_; }
    void setCustomButton(std::shared_ptr<ui::Button> button) { customButton_ = std::move(button); }
    const std::shared_ptr<ui::Button>& textClearButton() const { return textClearButton_; }

    std::string placeholder() const;
    void setPlaceholder(const std::string& placeholder);

    // The right slot.
    void showRightView();
    void hideRightView();
    // True empties the slot when it holds the custom button; false puts the
    // custom button (when there is one) in.
    void hideCustomButton(bool hide);
    // The clear button's action: empties the text and reports it.
    void clearTextField();
    // The base cell's clear button; also moves the field's trailing edge.
    void setShowClearButton(bool show) override;

    // Outlets.
    std::shared_ptr<ui::FloatingLabelTextField> textField() const { return textField_.lock(); }
    void setTextField(const std::shared_ptr<ui::FloatingLabelTextField>& field);
    ui::LayoutConstraintPtr textFieldRightConstraint() const {
        return textFieldRightConstraint_.lock();
    }
    void setTextFieldRightConstraint(const ui::LayoutConstraintPtr& c) {
        textFieldRightConstraint_ = c;
    }

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    // Shows the clear button in the field's right slot, named after the field ("<field>.clear"):
    // the field may have been named after this row was last laid out.
    void showClearButtonIn(ui::TextField& field);
    void reportText(const std::string& text) const;
    void applyFieldTheme(ui::FloatingLabelTextField& field) const;

    bool secure_ = false;
    bool blockResign_ = false;
    bool editable_ = true;
    bool isAppearCustomButton_ = false;
    bool lowercasedTextInput_ = false;
    // Set when ending the edit reported the text, so that the return key
    // that ended it does not report it again.
    bool reportedOnEnd_ = false;
    std::optional<cg::Color> cellTintColor_;
    std::optional<cg::Color> captionColor_;
    StringHandler returnStringHandler_;
    Handler beginEditingHandler_;
    Handler doneEditingHandler_;
    Handler returnEditingHandler_;
    Handler endEditingHandler_;
    std::shared_ptr<ui::Button> customButton_;
    std::shared_ptr<ui::Button> textClearButton_;
    std::weak_ptr<ui::FloatingLabelTextField> textField_;
    std::weak_ptr<ui::LayoutConstraint> textFieldRightConstraint_;
};

}  // namespace orv
