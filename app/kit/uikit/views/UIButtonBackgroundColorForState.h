#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace ui {
class Button;
}

namespace orv {

// Plain colour backgrounds and resized attributed titles of buttons, per
// control state.
class UIButtonBackgroundColorForState {
public:
    // The button's background picture for `state` becomes imageFromColor.
    static void ov_setBackgroundColor(ui::Button& button, const cg::Color& color,
                                      ui::ControlState state);
    // A 1 × 1 point picture at scale 1 filled with the colour, which the
    // button stretches over its whole area.
    static cg::ImagePtr imageFromColor(const cg::Color& color);

    // The attributed title for `state` with every font in it at `size`;
    // nothing when the button has no attributed title (or an empty one)
    // for that state.
    static void ov_setAttributedTitleFontSize(ui::Button& button, double size,
                                              ui::ControlState state);
    // The same at the point size of the title label's font.
    static void ov_updateAttributedTitleFontSizeForState(ui::Button& button,
                                                         ui::ControlState state);
};

}  // namespace orv
