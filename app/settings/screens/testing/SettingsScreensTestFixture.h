#pragma once

// Test support for the settings screens (header only): the lock's fixture (the kit's test
// environment, a sandbox with a real profile list, the lock screens registered) with the
// settings screens registered as the program registers them.

#include "app/settings/screens/SettingsScreens.h"
#include "app/shell/testing/LockTestFixture.h"

namespace orv::testing {

class SettingsScreensTest : public LockTest {
protected:
    explicit SettingsScreensTest(Measurer measurer = Measurer::FixedWidth,
                                 const ui::Environment& environment = ui::Environment::phone())
        : LockTest(measurer, environment) {
        SettingsScreens::registerServices();
    }
};

}  // namespace orv::testing
