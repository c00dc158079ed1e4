#include "app/core/settings/SettingsEnvironment.h"

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

class SettingsEnvironmentBundleTest : public testing::SettingsTest {};

// The layers below the settings read the bundle through the foundation; it is always the
// registered environment's, also when a test swaps the environment mid-way and when the
// default one comes back.
TEST_F(SettingsEnvironmentBundleTest, TheFoundationsBundleFollowsTheRegisteredEnvironment) {
    ASSERT_NE(OVApplicationBundle::current(), nullptr);
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), root() / "Bundle");

    auto other = std::make_shared<testing::FakeSettingsEnvironment>();
    other->bundle = std::make_shared<const fnd::Bundle>(root() / "Other");
    SettingsEnvironment::setShared(other);
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), root() / "Other");
    // Asked afresh each time: a later change of the environment's answer is seen.
    other->bundle = std::make_shared<const fnd::Bundle>(root() / "Third");
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), root() / "Third");

    SettingsEnvironment::setShared(nullptr);
    ASSERT_NE(OVApplicationBundle::current(), nullptr);
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), fnd::Bundle::mainBundle().bundlePath());
}

}  // namespace
}  // namespace orv
