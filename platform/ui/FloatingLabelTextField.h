#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace ui {

// A text field whose placeholder rises into a small label above the text
// once there is text. The label shows the placeholder in its own font, in
// the active colour while the field edits and the inactive colour
// otherwise; the text moves down under it.
class FloatingLabelTextField : public TextField {
public:
    using TextField::TextField;

    const std::shared_ptr<Label>& floatingLabel() const { return floatingLabel_; }
    const fnd::Font& floatingLabelFont() const { return floatingLabelFont_; }
    void setFloatingLabelFont(const fnd::Font& font);
    // The label's colour while the field does not edit.
    const cg::Color& floatingLabelTextColor() const { return floatingLabelTextColor_; }
    void setFloatingLabelTextColor(const cg::Color& color);
    // The label's colour while the field edits.
    const cg::Color& floatingLabelActiveTextColor() const { return floatingLabelActiveTextColor_; }
    void setFloatingLabelActiveTextColor(const cg::Color& color);
    // The platform's keyboard appearance (0 default, 1 dark, 2 light).
    int64_t keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(int64_t appearance) { keyboardAppearance_ = appearance; }

    // Whether the label shows (there is text and a placeholder).
    bool isFloatingLabelShown() const;

    void setText(std::string text) override;
    void setAttributedText(std::optional<fnd::AttributedString> text) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    fnd::Rect textRectForBounds(const fnd::Rect& bounds) const override;
    void layoutSubviews() override;

protected:
    void buildParts() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void updateFloatingLabel();

    std::shared_ptr<Label> floatingLabel_;
    fnd::Font floatingLabelFont_ = fnd::Font::systemFontOfSize(12);
    cg::Color floatingLabelTextColor_ = cg::Color::white(0.5);
    cg::Color floatingLabelActiveTextColor_ = cg::Color(0, 122 / 255.0, 1);
    int64_t keyboardAppearance_ = 0;
};

}  // namespace ui
