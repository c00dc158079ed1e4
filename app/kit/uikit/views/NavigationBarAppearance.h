#pragma once

#include <optional>

#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace orv {

// How the platform draws a navigation bar, as one value that bars take for
// their standard and scroll-edge states.
struct NavigationBarAppearance {
    enum class Background { Default, Opaque, Transparent };

    // The platform's default look: a translucent system background with a
    // hairline shadow.
    void configureWithDefaultBackground() { *this = NavigationBarAppearance(); }
    // No background and no shadow.
    void configureWithTransparentBackground() {
        *this = NavigationBarAppearance();
        background = Background::Transparent;
        shadowColor = cg::Color::clear();
    }

    Background background = Background::Default;
    std::optional<cg::Color> backgroundColor;
    cg::ImagePtr backgroundImage;
    std::optional<cg::Color> shadowColor;
    cg::ImagePtr shadowImage;
    fnd::TextAttributes titleTextAttributes;

    friend bool operator==(const NavigationBarAppearance&,
                           const NavigationBarAppearance&) = default;
};

}  // namespace orv
