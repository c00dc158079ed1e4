/*
 * Checks that the service switch moves between iCloud, the cloud service and none without both
 * settings being on together. One switch goes through a chain of types, and after each step the
 * test compares the stored settings, the reported type and the completion; the values the callback
 * heard are compared at the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class EngineHooksTest : public fnd::testing::SandboxTest {
protected:
    // The base set-up comes first, and the defaults are then reset so that each test starts from
    // fresh settings. The test thread is bound to the main run loop because setServiceType() sends
    // part of its work to the main queue.
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::RunLoop::main().bindCurrentThread();
    }
    static std::pair<bool, bool> switches() {
        return {AppWideSettings::useiCloudFromUserDefaults(), CloudServiceSettings::cloudSyncEnabled()};
    }
};

// Whatever was on before, the switch leaves the asked-for service alone on.
TEST_F(EngineHooksTest, TheServiceSwitchNeverLeavesBothChannelsOn) {
    std::vector<bool> heard;
    CloudSyncServiceSwitch serviceSwitch([&](bool enabled) {
        // Checked inside the callback because the order shows only here: once setServiceType() has
        // returned, a brief overlap would no longer be visible.
        EXPECT_FALSE(enabled && AppWideSettings::useiCloudFromUserDefaults())
            << "iCloud goes off before the cloud service goes on";
        heard.push_back(enabled);
        // The switch leaves this write to its callback, so without it the cloud flag would stay
        // off and the cloud cases would fail.
        CloudServiceSettings::setCloudSyncEnabled(enabled);
    });
    // The order matters, since each case starts from the settings the one before it left: cloud to
    // iCloud, back to cloud, then off. The type 7 stands for an unknown value and must end like
    // none.
    const struct {
        int64_t type;
        bool iCloud;
        bool cloud;
    } cases[] = {{CloudSyncServiceSwitching::kServiceCloud, false, true},
                 {CloudSyncServiceSwitching::kServiceICloud, true, false},
                 {CloudSyncServiceSwitching::kServiceCloud, false, true},
                 {CloudSyncServiceSwitching::kServiceNone, false, false},
                 {7, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bool completed = false;
        serviceSwitch.setServiceType(c.type, [&] { completed = true; });
        EXPECT_TRUE(completed);
        EXPECT_EQ(switches(), std::make_pair(c.iCloud, c.cloud));
        EXPECT_EQ(serviceSwitch.serviceType(),
                  c.iCloud ? CloudSyncServiceSwitching::kServiceICloud
                           : (c.cloud ? CloudSyncServiceSwitching::kServiceCloud
                                      : CloudSyncServiceSwitching::kServiceNone));
    }
    // One entry per call, even when the flag does not change: the last two cases both report
    // false.
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, false}));
}


}  // namespace
}  // namespace orv
