#include "app/settings/screens/SettingsScreens.h"

#include "app/settings/screens/DecimalSettingsViewController.h"
#include "app/settings/screens/ForceTouchViewController.h"
#include "app/settings/screens/LanguageViewController.h"
#include "app/settings/screens/SettingsViewController.h"
#include "app/settings/screens/ThemeManagerViewController.h"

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
