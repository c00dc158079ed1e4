#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"

namespace ui {

class View;

// The small label a floating-label text input shows its placeholder in once
// there is text: its font, its colours while the input edits (active) and
// while it does not, and the keyboard appearance such inputs carry. Text
// fields and text views with a floating label take it as a second base.
class FloatingLabelParts {
public:
    virtual ~FloatingLabelParts() = default;

    const std::shared_ptr<Label>& floatingLabel() const { return floatingLabel_; }
    const fnd::Font& floatingLabelFont() const { return floatingLabelFont_; }
    void setFloatingLabelFont(const fnd::Font& font);
    // The label's colour while the input does not edit.
    const cg::Color& floatingLabelTextColor() const { return floatingLabelTextColor_; }
    void setFloatingLabelTextColor(const cg::Color& color);
    // The label's colour while the input edits.
    const cg::Color& floatingLabelActiveTextColor() const { return floatingLabelActiveTextColor_; }
    void setFloatingLabelActiveTextColor(const cg::Color& color);
    // The platform's keyboard appearance (0 default, 1 dark, 2 light).
    int64_t keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(int64_t appearance) { keyboardAppearance_ = appearance; }

protected:
    // Makes the (hidden) label as a subview of `owner`.
    void buildFloatingLabel(View& owner);
    // Shows `placeholder` in the label when `shown`, in the active colour
    // when `active`.
    void showFloatingLabel(const std::string& placeholder, bool shown, bool active);
    // The height of one line of the label's font.
    double floatingLabelHeight() const;
    // The font or a colour changed.
    virtual void floatingLabelStyleDidChange() = 0;

private:
    std::shared_ptr<Label> floatingLabel_;
    fnd::Font floatingLabelFont_ = fnd::Font::systemFontOfSize(12);
    cg::Color floatingLabelTextColor_ = cg::Color::white(0.5);
    cg::Color floatingLabelActiveTextColor_ = cg::Color(0, 122 / 255.0, 1);
    int64_t keyboardAppearance_ = 0;
};

}  // namespace ui
