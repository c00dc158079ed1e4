#include "app/settings/screens/SettingsScreens.h"

#include "app/settings/screens/ThemeManagerPackageSectionView.h"
#include "app/settings/screens/ThemeManagerThemeCell.h"
#include "app/settings/screens/ThemeManagerViewController.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

void SettingsScreens::registerServices() {
    // The theme list. Registering a class again under its own name changes nothing.
    ui::registerClass<ThemeManagerViewController, ui::ViewController>(
        ThemeManagerViewController::kClassName);
    ui::registerClass<ThemeManagerPackageSectionView, ui::HeaderFooterView>(
        ThemeManagerPackageSectionView::kClassName);
    ui::registerClass<ThemeManagerThemeCell, BaseTableCell>(ThemeManagerThemeCell::kClassName);
    ThemeManagerViewController::registerLayout();
    ThemeManagerPackageSectionView::registerLayout();
    ThemeManagerThemeCell::registerLayout();
    ControllerRegistry::add(ThemeManagerViewController::kNavigationControllerIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ThemeManagerViewController::instantiateNavigationController());
    });
    ui::Segues::add(ThemeManagerViewController::kSegueIdentifier,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            ThemeManagerViewController::kSegueIdentifier, source,
                            ui::create<ThemeManagerViewController>());
                    });

    // The interface language.

    // The decimal and quick-action switches.

    // The settings screen and its single-choice list.
}

}  // namespace orv
