#pragma once

#include <optional>

#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace ui {
class TabBar;
}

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

// The application's tab bar look, shared by the shell's tab bar controllers and by screens shown
// under a tab bar elsewhere.
// Sets the state's title colour and icon colour to `color`; with `enlargeFont`, a font among the
// title attributes grows by 0.1 point (attributes without a font keep none).
void configureTabBarItemState(TabBarAppearance::ItemStateAppearance& state, const cg::Color& color,
                              bool enlargeFont);
// The themed appearance: a transparent background, the theme's bar shadow, normal items in the bar
// shadow colour and selected ones in the tint colour.
TabBarAppearance themedTabBarAppearance(bool enlargeFont);
// Gives `bar` the appearance as its standard look and `backgroundImage` as its picture.
void applyTabBarAppearance(ui::TabBar& bar, const TabBarAppearance& appearance,
                           cg::ImagePtr backgroundImage);
// The themed look for the environment in force, answered for the controller to keep: the phone's
// bar carries the bottom strip of the screen background, the tablet's stays clear over its root's
// background picture.
TabBarAppearance applyThemedTabBarLook(ui::TabBar& bar);

}  // namespace orv
