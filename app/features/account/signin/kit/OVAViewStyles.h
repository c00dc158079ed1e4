#pragma once

// The fixed look of the newer account screens, which does not follow the colour theme: black
// text, one green accent for primary buttons and system fonts of fixed sizes, applied to one
// label, text view, button or text field a call.

#include <cstdint>
#include <optional>

#include "platform/graphics/Color.h"

namespace ui {
class Button;
class Label;
class TextField;
class TextView;
}  // namespace ui

namespace orv {

class OVAViewStyles {
public:
    // Red 8, green 212, blue 147 of 255.
    static cg::Color primaryButtonBackgroundColor();
    static cg::Color primaryButtonTextColor();
    // Red 0, green 0.48, blue 1: the links of applyTextViewStyleTo.
    static cg::Color linkColor();
    // The colour a password's strength text takes (OVPasswordSecurityProtocol's low, medium and
    // high); none for another value, which leaves the label's colour as it is.
    static std::optional<cg::Color> passwordSecurityColor(int64_t securityType);

    // Labels: 24 regular, 17 semibold, 18 regular (centred, wrapped by word, black); hint 14
    // medium, left-aligned, black at 0.7.
    static void applyLargeTitleStyleTo(ui::Label& label);
    static void applyTitleStyleTo(ui::Label& label);
    static void applyBodyTextStyleTo(ui::Label& label);
    static void applyHintTextStyleTo(ui::Label& label);
    // Justified black text; links underlined in the link colour, or in black.
    static void applyTextViewStyleTo(ui::TextView& textView);
    static void applyTextViewWithCustomLinkStyleTo(ui::TextView& textView);
    // Radius 4 clipped, title 22 medium in white on the accent, content centred.
    static void applyPrimaryButtonStyleTo(ui::Button& button);
    // The same with the title 20 regular.
    static void applySignUpWithButtonStyleTo(ui::Button& button);
    // 14 medium, black 0.7; the text button wraps and centres its title.
    static void applyTextButtonStyleTo(ui::Button& button);
    static void applyLinkButtonStyleTo(ui::Button& button);
    // 17 medium with the image "arrow-back", black 0.5, content at the left.
    static void applyBackButtonStyleTo(ui::Button& button);
    // The primary look with insets 8, 24, 8, 24.
    static void applyNextButtonStyleTo(ui::Button& button);
    // 20 regular, black text and cursor, left-aligned; the code input centred.
    static void applyTextInputStyleTo(ui::TextField& textField);
    static void applyCodeInputStyleTo(ui::TextField& textField);

private:
    static void applyButtonColors(ui::Button& button);
    static void applyLinkAttributes(ui::TextView& textView, const cg::Color& color);
};

}  // namespace orv
