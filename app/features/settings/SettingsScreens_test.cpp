#include "app/features/settings/SettingsScreens.h"

#include <gtest/gtest.h>

#include "app/features/settings/testing/SettingsScreensTestFixture.h"

namespace orv::testing {
namespace {

class SettingsScreensRegistrationTest : public SettingsScreensTest {};

// Registering twice (the program once, every test fixture again) must not clash.
TEST_F(SettingsScreensRegistrationTest, RegistersTwiceWithoutClash) {
    SettingsScreens::registerServices();
    SUCCEED();
}

}  // namespace
}  // namespace orv::testing
