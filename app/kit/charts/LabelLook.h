#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"

namespace orv {

// What a label looks like (background, font, text, text colour, alignment), taken when a morph
// between two labels starts and given to the label that stands in for it during the move.
struct LabelLook {
    std::optional<cg::Color> backgroundColor;
    fnd::Font font;
    std::string text;
    cg::Color textColor;
    fnd::TextAlignment alignment;

    static LabelLook of(const ui::Label& label) {
        return {label.backgroundColor(), label.font(), label.text(), label.textColor(),
                label.textAlignment()};
    }
    void applyTo(ui::Label& label, bool withTextColor) const {
        label.setBackgroundColor(backgroundColor);
        label.setFont(font);
        label.setText(text);
        if (withTextColor) {
            label.setTextColor(textColor);
        }
        label.setTextAlignment(alignment);
    }
};

}  // namespace orv
