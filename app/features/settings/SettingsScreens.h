#pragma once

namespace orv {

// The screens that edit the settings and the look: the theme list, the interface language,
// the decimal and quick-action switches, the settings screen and its single-choice list.
// registerServices (once at start-up, after the UI kit's and the lock's) registers their
// classes, layouts, identifiers and segues.
class SettingsScreens {
public:
    SettingsScreens() = delete;

    static void registerServices();
};

}  // namespace orv
