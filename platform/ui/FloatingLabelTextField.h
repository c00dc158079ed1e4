#pragma once

#include "platform/ui/FloatingLabelParts.h"
#include "platform/ui/TextField.h"

namespace ui {

// A text field whose placeholder rises into a small label above the text
// once there is text. The label shows the placeholder in its own font, in
// the active colour while the field edits and the inactive colour
// otherwise; the text moves down under it.
class FloatingLabelTextField : public TextField, public FloatingLabelParts {
public:
    using TextField::TextField;

    // Whether the label shows (there is text and a placeholder).
    bool isFloatingLabelShown() const;

    void setText(std::string text) override;
    void replaceTextBytes(size_t from, size_t count, std::string_view replacement) override;
    void setAttributedText(std::optional<fnd::AttributedString> text) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    fnd::Rect textRectForBounds(const fnd::Rect& bounds) const override;
    void layoutSubviews() override;

protected:
    void buildParts() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void floatingLabelStyleDidChange() override { updateFloatingLabel(); }

private:
    void updateFloatingLabel();
};

}  // namespace ui
