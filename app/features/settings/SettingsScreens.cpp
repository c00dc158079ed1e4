#include "app/features/settings/SettingsScreens.h"

#include "app/features/settings/DecimalSettingsViewController.h"
#include "app/features/settings/ForceTouchViewController.h"
#include "app/features/settings/LanguageViewController.h"
#include "app/features/settings/SettingsViewController.h"
#include "app/features/settings/ThemeManagerViewController.h"

namespace orv {

void SettingsScreens::registerServices() {
    // The theme list.
    ThemeManagerViewController::registerServices();

    // The interface language.
    LanguageViewController::registerServices();

    // The decimal and quick-action switches.
    DecimalSettingsViewController::registerServices();
    ForceTouchViewController::registerServices();

    // The settings screen and its single-choice list.
    SettingsViewController::registerServices();
}

}  // namespace orv
