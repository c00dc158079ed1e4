#pragma once

#include <optional>
#include <string>

#include "platform/ui/FloatingLabelTextField.h"

namespace orv {

// The field of the amount rows: a text field of the rows' kind whose placeholder never floats
// above the text. An amount row always shows its amount, so a floating label would take the
// amount's room for good; the row's title names the amount instead.
class AmountTextField : public ui::FloatingLabelTextField {
public:
    using ui::FloatingLabelTextField::FloatingLabelTextField;

    void setText(std::string text) override;
    void replaceTextBytes(size_t from, size_t count, std::string_view replacement) override;
    void setAttributedText(std::optional<fnd::AttributedString> text) override;
    fnd::Rect textRectForBounds(const fnd::Rect& bounds) const override;
    void layoutSubviews() override;

private:
    void hideFloatingLabel();
};

}  // namespace orv
