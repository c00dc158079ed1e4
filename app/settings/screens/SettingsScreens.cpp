#include "app/settings/screens/SettingsScreens.h"

namespace orv {

void SettingsScreens::registerServices() {
    // The theme list.

    // The interface language.

    // The decimal and quick-action switches.

    // The settings screen and its single-choice list.
}

}  // namespace orv
