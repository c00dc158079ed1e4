#pragma once

#include <cstdint>

#include "platform/foundation/Font.h"

namespace ui {

// The text styles of the platform's type scale, with its names' order.
enum class FontTextStyle : int64_t {
    LargeTitle,
    Title1,
    Title2,
    Title3,
    Headline,
    Subheadline,
    Body,
    Callout,
    Footnote,
    Caption1,
    Caption2,
};

// The font the platform prefers for a text style: the interface font at the
// style's size and weight for the default text size (there is no user text
// size here).
class PreferredFont {
public:
    static fnd::Font preferredFontForTextStyle(FontTextStyle style);
};

}  // namespace ui
