#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orv {

// The password entry of the older account forms: secure from the start, a 24 × 24 eye button
// at the trailing edge while the field edits ("hidePassword" while the text shows,
// "showPassword" while it is hidden), and a one-line caption (the field's name or a hint) that
// floats above the text once both a caption and some text are there. The caption's line is
// part of the intrinsic height, so a self-sizing row keeps room for both lines.
class OVPasswordField : public ui::TextField {
public:
    static constexpr const char* kClassName = "OVPasswordField";
    static constexpr double kButtonSize = 24;
    // The gap the caption keeps from the trailing edge (the button's place).
    static constexpr double kCaptionTrailingSpace = 24;
    using TextHandler = std::function<void(const std::string& text)>;

    using ui::TextField::TextField;

    std::string className() const override { return kClassName; }

    std::string captionText() const;
    void setCaptionText(const std::string& text);
    cg::Color captionTextColor() const;
    void setCaptionTextColor(const cg::Color& color);
    // Called after every edit with the whole text ("" once the last character is gone).
    void setTextDidChangeHandler(TextHandler handler) { textDidChangeHandler_ = std::move(handler); }
    std::shared_ptr<ui::Label> captionLabel() const { return captionLabel_.lock(); }
    bool rigthViewNeedsLayout() const { return rigthViewNeedsLayout_; }

    // The placeholder in the theme's placeholder shade of the field's tint.
    void setPlaceholder(const std::string& placeholder);
    // The eye button's action: flips secure entry; the button is selected while secure.
    void showOrHidePassword();
    // The caption shows only while it and the text are both non-empty.
    void updateCaptionLabelVisibility();
    // The area the text takes: one caption line lower while the caption shows above it.
    fnd::Rect contentRectForBounds(const fnd::Rect& bounds) const;

    void awakeFromNib() override;
    void tintColorDidChange() override;
    fnd::Size intrinsicContentSize() const override;
    fnd::Rect textRectForBounds(const fnd::Rect& bounds) const override;
    void layoutSubviews() override;

private:
    void setupPasswordField();
    void setupShowOrHideButton();
    void setupCaptionLabel();
    void textDidChange();
    bool isCaptionShown() const;

    std::weak_ptr<ui::Label> captionLabel_;
    std::shared_ptr<ui::Button> showOrHideButton_;
    TextHandler textDidChangeHandler_;
    bool rigthViewNeedsLayout_ = false;
    bool setUp_ = false;
};

}  // namespace orv
