#pragma once

#include <optional>

#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace orv {

// How the platform draws a tab bar, as one value that tab bars take for their
// standard and scroll-edge states: the bar itself and, for each of the three
// layouts of its items, the look of an item in its normal and selected state.
struct TabBarAppearance {
    enum class Background { Default, Opaque, Transparent };

    struct ItemStateAppearance {
        fnd::TextAttributes titleTextAttributes;
        std::optional<cg::Color> iconColor;
        friend bool operator==(const ItemStateAppearance&, const ItemStateAppearance&) = default;
    };
    struct ItemAppearance {
        ItemStateAppearance normal;
        ItemStateAppearance selected;
        friend bool operator==(const ItemAppearance&, const ItemAppearance&) = default;
    };

    // No background and no shadow.
    void configureWithTransparentBackground() {
        *this = TabBarAppearance();
        background = Background::Transparent;
        shadowColor = cg::Color::clear();
    }

    Background background = Background::Default;
    std::optional<cg::Color> backgroundColor;
    std::optional<cg::Color> shadowColor;
    cg::ImagePtr shadowImage;
    ItemAppearance stackedLayoutAppearance;
    ItemAppearance inlineLayoutAppearance;
    ItemAppearance compactInlineLayoutAppearance;

    friend bool operator==(const TabBarAppearance&, const TabBarAppearance&) = default;
};

}  // namespace orv
