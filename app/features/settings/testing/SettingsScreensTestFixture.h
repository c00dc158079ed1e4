#pragma once

// Test support for the settings screens (header only): the profile list's fixture (the kit's
// test environment, a sandbox with a real profile list) with the settings screens registered as
// the program registers them.

#include "app/features/settings/SettingsScreens.h"
#include "app/kit/services/testing/ProfileListTestFixture.h"

namespace orv::testing {

class SettingsScreensTest : public ProfileListTest {
protected:
    explicit SettingsScreensTest(Measurer measurer = Measurer::FixedWidth,
                                 const ui::Environment& environment = ui::Environment::phone())
        : ProfileListTest(measurer, environment) {
        SettingsScreens::registerServices();
    }

    // The colours the settings lists are drawn with in renders for people to look at: the tint,
    // the row separators, the light detail texts, the disclosure arrows, an "on" switch's track
    // and the form sheet's background.
    void useSettingsDrawingColors() {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["tableViewCellDisclosureIndicatorColor"] = cg::Color(0.6, 0.62, 0.66, 1);
        current.colors["transactionStateRegisteredColor"] = cg::Color(0.2, 0.65, 0.35, 1);
        current.colors["popoverColor"] = cg::Color::white();
    }
};

}  // namespace orv::testing
