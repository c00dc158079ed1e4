#include "app/kit/services/BadgeHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/core/services/OVAppSessionSettings.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/settings/testing/SettingsTestFixture.h"

namespace orv {
namespace {

class LoggedInSession : public BadgeAccountSessionHook {
public:
    bool isLoggedIn() const override { return true; }
    bool isEmailVerified() const override { return true; }
    bool needsReLogIn() const override { return true; }
};

class BadgeSyncServiceTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        BadgeHooks::reset();
        BadgeSyncService::setSource({});
    }
    void TearDown() override {
        BadgeSyncService::setSource({});
        BadgeHooks::reset();
        SettingsTest::TearDown();
    }
};

// The badges read the sync service through the registered source at each question, whatever
// the hooks of later subsystems do; the sync row shows only under the cloud service.
TEST_F(BadgeSyncServiceTest, TheSyncRowFollowsTheRegisteredSourceAtEachQuestion) {
    BadgeHooks::shared().accountSession = std::make_shared<LoggedInSession>();
    auto manager = BadgeManager::create(OVAppSessionSettings::create(), BadgeManager::Sources{});
    EXPECT_EQ(BadgeSyncService::serviceType(), 0) << "no source yet";
    EXPECT_EQ(manager->syncCellBadgeCount(), 0);

    int64_t service = BadgeManager::kCloudServiceType;
    int asked = 0;
    BadgeSyncService::setSource([&] {
        ++asked;
        return service;
    });
    EXPECT_EQ(manager->syncCellBadgeCount(), 1) << "a new sign-in is needed";
    service = 1;
    EXPECT_EQ(manager->syncCellBadgeCount(), 0) << "another service";
    EXPECT_EQ(asked, 2);

    // Forgetting the later subsystems' hooks keeps the program's wiring.
    BadgeHooks::reset();
    EXPECT_EQ(BadgeSyncService::serviceType(), 1);
    BadgeSyncService::setSource({});
    EXPECT_EQ(BadgeSyncService::serviceType(), 0);
}

}  // namespace
}  // namespace orv
