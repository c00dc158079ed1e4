/*
 * Checks that the badge source follows the cloud sync hook as it is set, replaced and reset, using
 * a fake that only reports a fixed service type.
 */
#include "app/shell/app/launch/ShellHooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/kit/services/BadgeHooks.h"

namespace orv {
namespace {

class ServiceTypeCloudSync : public CloudSyncHook {
public:
    explicit ServiceTypeCloudSync(int64_t type) : type_(type) {}
    void initialSubscriptionsAndSync(const std::shared_ptr<OVAppSessionSettings>&) override {}
    void interceptDidFinishLaunching() override {}
    void startCloudKitSync() override {}
    void handleRemoteNotification(const fnd::Value&) override {}
    int64_t serviceType() const override { return type_; }
    void registerForRemoteNotifications() override {}

private:
    int64_t type_;
};

// Once registered, the badges read the cloud sync hook registered at the time they ask: none
// is no service.
TEST(ShellHooksTest, TheBadgesReadTheCloudSyncRegisteredWhenTheyAsk) {
    ShellHooks::reset();
    // The source is process-wide too, so one left by an earlier test would upset the first
    // expectation.
    BadgeSyncService::setSource({});
    ShellHooks::shared().cloudSync = std::make_shared<ServiceTypeCloudSync>(2);
    EXPECT_EQ(BadgeSyncService::serviceType(), 0) << "not registered with the badges yet";

    ShellHooks::registerWithBadges();
    EXPECT_EQ(BadgeSyncService::serviceType(), 2);
    // No second registration: the source looks the hook up at each call, so 2 becomes 1 at once.
    ShellHooks::shared().cloudSync = std::make_shared<ServiceTypeCloudSync>(1);
    EXPECT_EQ(BadgeSyncService::serviceType(), 1);
    ShellHooks::reset();
    // The source is still set here; it finds a null cloudSync and answers 0.
    EXPECT_EQ(BadgeSyncService::serviceType(), 0);
}

}  // namespace
}  // namespace orv
