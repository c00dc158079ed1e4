#include "app/shell/app/navigation/TabBarController.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TabBar.h"

namespace orv {

void TabBarController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    addThemeTarget();
    applyTheme();
}

void TabBarController::addThemeTarget() {
    UIViewControllerOrvane::addThemeTarget(*this);
}

void TabBarController::removeThemeTarget() {
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void TabBarController::applyTheme() {
    const auto& environment = ui::Environment::current();
    // The phone's bar carries the bottom strip of the screen background; the
    // tablet's bar stays clear over its root's background picture.
    auto appearance = themedAppearance(environment.isPad());
    applyAppearance(*tabBar(), appearance,
                    environment.isPad() ? nullptr : UIImageOrvane::tabBarBackgroundImage());
    standardAppearance_ = appearance;
    if (environment.isSystemVersionAtLeast(15)) {
        scrollEdgeAppearance_ = appearance;
    }
}

void TabBarController::configureTabBarItemStateAppearance(
    TabBarAppearance::ItemStateAppearance& state, const cg::Color& color, bool enlargeFont) {
    fnd::TextAttributes attributes = state.titleTextAttributes;
    attributes.foregroundColor = color.rgba();
    if (enlargeFont && attributes.font) {
        attributes.font = attributes.font->fontWithSize(attributes.font->pointSize() + 0.1);
    }
    state.titleTextAttributes = attributes;
    state.iconColor = color;
}

TabBarAppearance TabBarController::themedAppearance(bool enlargeFont) {
    TabBarAppearance appearance;
    appearance.configureWithTransparentBackground();
    appearance.backgroundColor = cg::Color::clear();
    appearance.shadowColor = cg::Color::clear();
    appearance.shadowImage = UIImageOrvane::barShadowImage();
    const cg::Color normal = UIColorOrvane::barShadowColor();
    // A theme without a tint leaves the selected items in the bar's own tint.
    const std::optional<cg::Color> selected = UIColorOrvane::tintColor();
    for (auto* layout : {&appearance.stackedLayoutAppearance, &appearance.inlineLayoutAppearance,
                         &appearance.compactInlineLayoutAppearance}) {
        configureTabBarItemStateAppearance(layout->normal, normal, enlargeFont);
        if (selected) {
            configureTabBarItemStateAppearance(layout->selected, *selected, enlargeFont);
        }
    }
    return appearance;
}

void TabBarController::applyAppearance(ui::TabBar& bar, const TabBarAppearance& appearance,
                                       cg::ImagePtr backgroundImage) {
    bar.setTranslucent(true);
    bar.setBarTintColor(appearance.backgroundColor.value_or(cg::Color::clear()));
    bar.setBackgroundImage(std::move(backgroundImage));
    bar.setShadowImage(appearance.shadowImage);
    const auto& items = appearance.stackedLayoutAppearance;
    bar.setUnselectedItemTintColor(items.normal.iconColor);
    bar.setTintColor(items.selected.iconColor);
}

}  // namespace orv
