#pragma once

#include <cstdint>

#include "platform/foundation/Color.h"

namespace orv::widgets {

// The goal widgets' palette for the application's colour theme (themes 0 to 9 have colours of
// their own, any other number those of a shared fallback). The components are sRGB like the
// application's themes, so a widget's colours equal the application's; theme 2's background
// red is above 1 (347/255) and drawing clamps it.
struct WKColorFactory {
    int64_t colorTheme = 0;

    // The colour of a snapshot's colour role (`ColorType` raw value 0 to 7; any other number is
    // the text colour of role 0).
    fnd::Color colorForType(int64_t colorType) const;
    fnd::Color backgroundColor() const;
    fnd::Color accentColor() const;
    fnd::Color negativeColor() const;
    // Always at opacity 0.33.
    fnd::Color mutedColor() const;
    // Role 0: dark or tinted on the two near-white themes (2 and 6), white on the others.
    fnd::Color textColor() const;
};

}  // namespace orv::widgets
