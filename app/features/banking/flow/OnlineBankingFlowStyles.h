#pragma once

// The fixed look the connect flow shares with the newer account screens (black text, the green
// primary button, blue links), which does not follow the colour theme. The account screens keep
// theirs in their own feature; the flow applies the same values from here.

#include "platform/graphics/Color.h"

namespace ui {
class Button;
class TextView;
}  // namespace ui

namespace orv {

class OnlineBankingFlowStyles {
public:
    // Red 8, green 212, blue 147 of 255, with white titles.
    static cg::Color primaryButtonBackgroundColor();
    // Red 0, green 0.48, blue 1.
    static cg::Color linkColor();
    // Radius 4 clipped, title 22 medium in white on the green, insets 8, 24, 8, 24, centred.
    static void applyNextButtonStyleTo(ui::Button& button);
    // Justified black text; links underlined in the link colour.
    static void applyTextViewStyleTo(ui::TextView& textView);
};

}  // namespace orv
