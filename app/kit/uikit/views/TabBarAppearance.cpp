/*
 * Builds the themed look of a tab bar as a value, then sets that value on a bar.
 * applyThemedTabBarLook runs the whole path: it asks whether the device is a tablet, builds the
 * appearance, applies it and returns it. The value holds item looks for three layouts, but the bar
 * gets its tints from the stacked one alone.
 */
#include "app/kit/uikit/views/TabBarAppearance.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TabBar.h"

namespace orv {

void configureTabBarItemState(TabBarAppearance::ItemStateAppearance& state, const cg::Color& color,
                              bool enlargeFont) {
    fnd::TextAttributes attributes = state.titleTextAttributes;
    attributes.foregroundColor = color.rgba();
    if (enlargeFont && attributes.font) {
        attributes.font = attributes.font->fontWithSize(attributes.font->pointSize() + 0.1);
    }
    state.titleTextAttributes = attributes;
    state.iconColor = color;
}

TabBarAppearance themedTabBarAppearance(bool enlargeFont) {
    TabBarAppearance appearance;
    // Resets the whole value, so it has to come before the other assignments.
    appearance.configureWithTransparentBackground();
    appearance.backgroundColor = cg::Color::clear();
    appearance.shadowColor = cg::Color::clear();
    appearance.shadowImage = UIImageOrvane::barShadowImage();
    const cg::Color normal = UIColorOrvane::barShadowColor();
    // A theme without a tint leaves the selected items in the bar's own tint.
    const std::optional<cg::Color> selected = UIColorOrvane::tintColor();
    for (auto* layout : {&appearance.stackedLayoutAppearance, &appearance.inlineLayoutAppearance,
                         &appearance.compactInlineLayoutAppearance}) {
        configureTabBarItemState(layout->normal, normal, enlargeFont);
        if (selected) {
            configureTabBarItemState(layout->selected, *selected, enlargeFont);
        }
    }
    return appearance;
}

void applyTabBarAppearance(ui::TabBar& bar, const TabBarAppearance& appearance,
                           cg::ImagePtr backgroundImage) {
    bar.setTranslucent(true);
    // An appearance without a background colour counts as clear.
    bar.setBarTintColor(appearance.backgroundColor.value_or(cg::Color::clear()));
    bar.setBackgroundImage(std::move(backgroundImage));
    bar.setShadowImage(appearance.shadowImage);
    const auto& items = appearance.stackedLayoutAppearance;
    bar.setUnselectedItemTintColor(items.normal.iconColor);
    // When the theme has no tint, this colour is unset and is handed on that way.
    bar.setTintColor(items.selected.iconColor);
}

TabBarAppearance applyThemedTabBarLook(ui::TabBar& bar) {
    // The tablet flag decides two things: title fonts are enlarged, and the bar gets no background
    // picture.
    const bool pad = ui::Environment::current().isPad();
    auto appearance = themedTabBarAppearance(pad);
    applyTabBarAppearance(bar, appearance, pad ? nullptr : UIImageOrvane::tabBarBackgroundImage());
    return appearance;
}

}  // namespace orv
