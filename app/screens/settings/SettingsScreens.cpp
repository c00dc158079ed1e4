#include "app/screens/settings/SettingsScreens.h"

#include "app/screens/settings/DecimalSettingsViewController.h"
#include "app/screens/settings/ForceTouchViewController.h"
#include "app/screens/settings/LanguageViewController.h"
#include "app/screens/settings/SettingsViewController.h"
#include "app/screens/settings/ThemeManagerViewController.h"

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
