#pragma once

#include <string>

#include "platform/ui/FloatingLabelParts.h"
#include "platform/ui/TextView.h"

namespace ui {

// A text view with a placeholder that, once there is text, rises into a
// small label above it. The label takes the active colour while the view
// edits and the inactive colour otherwise; the text starts under it.
class FloatingLabelTextView : public TextView, public FloatingLabelParts {
public:
    using TextView::TextView;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const cg::Color& placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(const cg::Color& color);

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
    void floatingLabelStyleDidChange() override { updateFloatingLabel(); }

private:
    void updateFloatingLabel();

    std::string placeholder_;
    cg::Color placeholderTextColor_ = cg::Color(0, 0, 0.0980392, 0.22);
    // The top inset the caller set, before room was made for the label.
    double baseTopInset_ = 8;
    bool labelRoomAdded_ = false;
};

}  // namespace ui
