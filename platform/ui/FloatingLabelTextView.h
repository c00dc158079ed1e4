#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace ui {

// A text view with a placeholder that, once there is text, rises into a
// small label above it. The label takes the active colour while the view
// edits and the inactive colour otherwise; the text starts under it.
class FloatingLabelTextView : public TextView {
public:
    using TextView::TextView;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const cg::Color& placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(const cg::Color& color);

    const std::shared_ptr<Label>& floatingLabel() const { return floatingLabel_; }
    const fnd::Font& floatingLabelFont() const { return floatingLabelFont_; }
    void setFloatingLabelFont(const fnd::Font& font);
    const cg::Color& floatingLabelTextColor() const { return floatingLabelTextColor_; }
    void setFloatingLabelTextColor(const cg::Color& color);
    const cg::Color& floatingLabelActiveTextColor() const { return floatingLabelActiveTextColor_; }
    void setFloatingLabelActiveTextColor(const cg::Color& color);
    // The platform's keyboard appearance (0 default, 1 dark, 2 light).
    int64_t keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(int64_t appearance) { keyboardAppearance_ = appearance; }

    bool isFloatingLabelShown() const;

    void setText(std::string text) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void buildParts() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void updateFloatingLabel();

    std::string placeholder_;
    cg::Color placeholderTextColor_ = cg::Color(0, 0, 0.0980392, 0.22);
    std::shared_ptr<Label> floatingLabel_;
    fnd::Font floatingLabelFont_ = fnd::Font::systemFontOfSize(12);
    cg::Color floatingLabelTextColor_ = cg::Color::white(0.5);
    cg::Color floatingLabelActiveTextColor_ = cg::Color(0, 122 / 255.0, 1);
    int64_t keyboardAppearance_ = 0;
    // The top inset the caller set, before room was made for the label.
    double baseTopInset_ = 8;
    bool labelRoomAdded_ = false;
};

}  // namespace ui
