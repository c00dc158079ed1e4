/*
 * Themes the tab bar once the view has loaded and keeps a copy of the look it applied.
 */
#include "app/shell/app/navigation/TabBarController.h"

#include "platform/ui/Environment.h"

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
    // Before system version 15 scrollEdgeAppearance_ is left untouched, so readers must be ready
    // for nullopt.
    if (ui::Environment::current().isSystemVersionAtLeast(15)) {
        scrollEdgeAppearance_ = appearance;
    }
}

}  // namespace orv
