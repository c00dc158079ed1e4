#include "app/settings/screens/SettingsScreens.h"

#include "app/settings/screens/SettingsViewController.h"

namespace orv {

void SettingsScreens::registerServices() {
    // The theme list.

    // The interface language.

    // The decimal and quick-action switches.

    // The settings screen and its single-choice list.
    SettingsViewController::registerServices();
}

}  // namespace orv
