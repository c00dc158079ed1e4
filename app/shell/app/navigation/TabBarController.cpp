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
    const auto appearance = applyThemedTabBarLook(*tabBar());
    standardAppearance_ = appearance;
    if (ui::Environment::current().isSystemVersionAtLeast(15)) {
        scrollEdgeAppearance_ = appearance;
    }
}

void TabBarController::configureTabBarItemStateAppearance(
    TabBarAppearance::ItemStateAppearance& state, const cg::Color& color, bool enlargeFont) {
    configureTabBarItemState(state, color, enlargeFont);
}

TabBarAppearance TabBarController::themedAppearance(bool enlargeFont) {
    return themedTabBarAppearance(enlargeFont);
}

void TabBarController::applyAppearance(ui::TabBar& bar, const TabBarAppearance& appearance,
                                       cg::ImagePtr backgroundImage) {
    applyTabBarAppearance(bar, appearance, std::move(backgroundImage));
}

}  // namespace orv
